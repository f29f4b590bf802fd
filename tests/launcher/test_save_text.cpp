// Team names in code page 932: the same text on every platform, undefined bytes left out.
#include <gtest/gtest.h>

#include <string>

#include "save_text.h"

namespace {

// One conversion case: a label for failure output, the raw code page 932 bytes, and the UTF-16
// text they must give.
struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
};

// Besides ordinary text, the cases cover the vendor extension rows and malformed input: undefined
// single bytes vanish, a lead byte with a bad or unassigned trail drops only itself and keeps the
// trail byte as ASCII, and a lead byte cut off at the end is dropped.
const Case kCases[] = {
    {"ASCII, backslash and tilde unchanged", "AB\\~z", u"AB\\~z"},
    {"hiragana", "\x82\xa0\x82\xa2", u"\u3042\u3044"},
    {"half-width katakana", "\xb1\xdf", u"\uff71\uff9f"},
    {"kanji", "\x93\xfa\x96\x7b", u"\u65e5\u672c"},
    {"the real middle dot stays", "\x81\x45", u"\u30fb"},
    {"full-width backslash", "\x81\x5f", u"\uff3c"},
    {"NEC row 13", "\x87\x40", u"\u2460"},
    {"IBM extension", "\xfa\x40", u"\u2170"},
    {"NEC-selected IBM extension", "\xed\x40", u"\u7e8a"},
    {"user-defined area", "\xf0\x40", u"\ue000"},
    {"empty", "", u""},
    {"undefined single bytes", "A\x80" "B\xa0" "C\xfd\xfe\xff" "D", u"ABCD"},
    {"lead byte with a bad trail byte", "\x81\x20" "x", u" x"},
    {"lead byte before DEL", "\x81\x7f", u"\x7f"},
    {"unassigned row", "\x85\x40", u"@"},
    {"lead byte cut at the end", "\x82\xa0\x82", u"\u3042"},
};

// Each case's label is printed on a mismatch to name the failing input.
TEST(SaveText, ShiftJisToUtf16) {
    for (const Case& c : kCases) EXPECT_EQ(launcher::sjis_to_utf16(c.bytes), c.text) << c.what;
}

}  // namespace
