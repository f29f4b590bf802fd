#include "kiln/visible_text.h"

#include <cstdio>

namespace kiln {
namespace {

// Length of the well-formed UTF-8 sequence at i and its code point, or 0.
size_t utf8_at(std::string_view text, size_t i, char32_t& value) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 get length 0, since they could only start
    // overlong or out-of-range sequences.
    const size_t len = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    value = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        value = (value << 6) | (c & 0x3F);
    }
    const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    // Refuses overlong forms, surrogates and values past U+10FFFF; for example E0 80 80 decodes to
    // 0, below the 0x800 floor, and is refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0;
    return len;
}

bool layout(std::string_view text, size_t i) {
    // A lone CR is not layout and gets escaped; only a CR followed by LF is kept.
    return text[i] == '\n' || text[i] == '\t' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
}

std::string escaped(std::string_view text, bool keep_layout) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = control_length(text, i);
        if (n == 0 || (keep_layout && layout(text, i))) {
            const size_t take = char_length(text, i);
            out.append(text.substr(i, take));
            i += take;
            continue;
        }
        char32_t value = 0;
        if (n > 1 && utf8_at(text, i, value) == n) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(value));
            out += code;
        } else {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        i += n;
    }
    return out;
}

}  // namespace

size_t control_length(std::string_view text, size_t i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return 1;
    if (b < 0x80) return 0;
    char32_t value = 0;
    const size_t len = utf8_at(text, i, value);
    // A byte that starts no well-formed sequence (0x80 to 0x9F reads as C1 on an 8-bit
    // terminal) would leave the text invalid UTF-8.
    if (len == 0) return 1;
    const bool c1 = value >= 0x80 && value <= 0x9F;
    const bool bidi = value == 0x061C || value == 0x200E || value == 0x200F || (value >= 0x202A && value <= 0x202E) ||
                      (value >= 0x2066 && value <= 0x2069);
    return c1 || bidi ? len : 0;
}

size_t char_length(std::string_view text, size_t i) {
    char32_t value = 0;
    // A malformed byte counts as one character, so callers' scans always advance.
    const size_t len = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8_at(text, i, value);
    return len ? len : 1;
}

std::string visible_name(std::string_view text) { return escaped(text, false); }

std::string visible_message(std::string_view text) { return escaped(text, true); }

bool has_hidden_controls(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        const size_t n = control_length(text, i);
        if (n != 0 && !layout(text, i)) return true;
        i += n ? n : char_length(text, i);
    }
    return false;
}

}  // namespace kiln
