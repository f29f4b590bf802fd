#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "save_text.h"

namespace launcher {

std::u16string sjis_to_utf16(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = bytes;
    std::string out(in.size() * 4 + 8, '\0');
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    while (src_left > 0) {
        if (iconv(cd, &src, &src_left, &dst, &dst_left) != size_t(-1)) break;
        if (errno == E2BIG) break;  // cannot happen: four bytes per input byte suffice
        // A byte that does not convert (or a cut double-byte character at the end) is skipped.
        ++src;
        --src_left;
    }
    iconv_close(cd);
    size_t produced = out.size() - dst_left;
    std::u16string text(produced / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(static_cast<unsigned char>(out[2 * i]) | (static_cast<unsigned char>(out[2 * i + 1]) << 8));
    return text;
}

}  // namespace launcher
