// Error texts on Windows: FormatMessageW for the system's error numbers. The C++ runtime reads
// them through the narrow code page, which is not UTF-8.
#include <windows.h>

#include "kiln/errors.h"
#include "kiln/files.h"

namespace kiln {
namespace {

// The text keeps its inserts ("%1", "%2!s!"): filling them from FormatMessageW's arguments
// would read whatever the text asks for. They are filled here, the first with subject and the
// others (with the space beside them) left out; "%%" is a percent sign.
std::string fill_inserts(const std::string& text, const std::string& subject) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == i + 1) {
            out += text[i];
            continue;
        }
        const bool first = text.compare(i + 1, end - i - 1, "1") == 0;
        if (end < text.size() && text[end] == '!') {
            size_t close = text.find('!', end + 1);
            if (close != std::string::npos) end = close + 1;
        }
        if (first && !subject.empty()) {
            out += subject;
        } else if (!out.empty() && out.back() == ' ') {
            out.pop_back();
        } else if (end < text.size() && text[end] == ' ') {
            ++end;  // one that begins the text takes the space after it
        }
        i = end - 1;
    }
    return out;
}

std::string system_text(DWORD code, const std::string& subject) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    std::string filled = fill_inserts(utf8_string(std::filesystem::path(wide)), subject);
    while (!filled.empty() && (filled.back() == '\n' || filled.back() == '\r' || filled.back() == ' ' || filled.back() == '.'))
        filled.pop_back();
    if (filled.empty()) return "error " + std::to_string(code);
    return filled;
}

}  // namespace

std::string error_text(const std::error_code& ec) {
    return error_text(ec, std::string());
}

std::string error_text(const std::error_code& ec, const std::string& subject) {
    if (ec.category() == std::system_category()) return system_text(DWORD(ec.value()), subject);
    return ec.message();
}

bool file_in_use(const std::filesystem::path& file, const std::error_code& ec) {
    if (ec.category() != std::system_category()) return false;
    switch (ec.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return true;
        case ERROR_ACCESS_DENIED: {
            // what replacing a mapped file answers; a read-only file or a folder answers it too
            DWORD attributes = GetFileAttributesW(file.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
        }
        default:
            return false;
    }
}

}  // namespace kiln
