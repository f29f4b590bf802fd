// Code page 932 through the Windows conversion, one character at a time, so that a byte the
// code page does not define is left out as on POSIX instead of becoming U+30FB.
#include <windows.h>

#include "save_text.h"

namespace launcher {
namespace {

constexpr UINT kCodePage = 932;

// Single bytes that Windows maps to U+0080 or private-use characters although they are no
// characters of the code page.
bool undefined_single(unsigned char b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

}  // namespace

std::u16string sjis_to_utf16(const std::string& bytes) {
    std::u16string text;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        size_t length = IsDBCSLeadByteEx(kCodePage, b) ? 2 : 1;
        wchar_t out[2] = {};
        int n = 0;
        if (i + length <= bytes.size() && !(length == 1 && undefined_single(b)))
            n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data() + i, int(length), out, 2);
        if (n <= 0) {
            ++i;  // skip the byte and try the next one as a new character
            continue;
        }
        text.append(out, out + n);
        i += length;
    }
    return text;
}

}  // namespace launcher
