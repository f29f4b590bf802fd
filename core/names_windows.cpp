// Windows compares names without letter case, by the system's own case table, and may know an
// entry under a short 8.3 name besides its own.
#include <windows.h>

#include "kiln/files.h"
#include "kiln/names.h"

namespace kiln {
namespace {

// Bytes that are no UTF-8 become the replacement character: names come from settings files too.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

}  // namespace

bool same_entry_name(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::wstring wa = wide(a), wb = wide(b);
    return CompareStringOrdinal(wa.c_str(), int(wa.size()), wb.c_str(), int(wb.size()), TRUE) == CSTR_EQUAL;
}

std::string entry_long_name(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetLongPathNameW(name.c_str(), full.data(), DWORD(full.size()));
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetLongPathNameW(name.c_str(), full.data(), DWORD(full.size()));
    }
    if (n == 0 || n >= full.size()) return utf8_string(path.filename());
    full.resize(n);
    return utf8_string(std::filesystem::path(full).filename());
}

}  // namespace kiln
