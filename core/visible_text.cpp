#include "kiln/visible_text.h"

namespace kiln {
namespace {

bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool layout(std::string_view text, size_t i) {
    return text[i] == '\n' || text[i] == '\t' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
}

std::string escaped(std::string_view text, bool keep_layout) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!control(c) || (keep_layout && layout(text, i))) {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string visible_name(std::string_view text) { return escaped(text, false); }

std::string visible_message(std::string_view text) { return escaped(text, true); }

bool has_hidden_controls(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (control(static_cast<unsigned char>(text[i])) && !layout(text, i)) return true;
    return false;
}

}  // namespace kiln
