// Windows compares names without letter case, by the system's own case table, and may know an
// entry under a short 8.3 name besides its own.
#include <windows.h>

#include "kiln/files.h"
#include "kiln/names.h"
#include "kiln/utf16.h"

namespace kiln {

bool same_entry_name(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // names come from settings files too: bytes that are no UTF-8 compare as U+FFFD
    const std::wstring wa = utf16_from_utf8(a), wb = utf16_from_utf8(b);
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
