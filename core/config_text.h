#pragma once
// Shared by reading and saving settings: the built-in template and the INI text rules.
#include <cctype>
#include <string>
#include <string_view>

namespace kiln {

std::string_view default_config_text();

// Without the leading and trailing bytes that isspace accepts (CR included).
inline std::string_view ini_trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// ASCII letters lowered byte by byte; UTF-8 and other bytes unchanged.
inline std::string ini_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

inline bool ini_is_header(std::string_view trimmed) {
    return !trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']';
}

}  // namespace kiln
