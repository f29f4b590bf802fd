// Names on their way to the console, the log and the window: what is shown is valid UTF-8 with
// no control and no bidirectional character, whatever bytes the name brought.
#include <gtest/gtest.h>

#include <string>

#include "kiln/visible_text.h"

namespace {

// The code points of well-formed UTF-8 (RFC 3629), or false.
bool decode(const std::string& s, std::u32string& out) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + size_t(n) > s.size()) return false;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        out += c;
        i += size_t(n);
    }
    return true;
}

bool hidden(char32_t c, bool keep_layout) {
    if (keep_layout && (c == '\n' || c == '\t' || c == '\r')) return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

TEST(VisibleText, HostileNamesComeOutValidAndEscaped) {
    struct Case {
        std::string in, shown;
    } cases[] = {
        // the bidirectional marks, beside the overrides and isolates
        {"Kit\xE2\x80\x8Ex", "Kit\\u200ex"},
        {"\xE2\x80\x8F" "Kits", "\\u200fKits"},
        {"a\xD8\x9C" "b", "a\\u061cb"},
        {"\xE2\x80\xAEgpj.exe\xE2\x81\xA9", "\\u202egpj.exe\\u2069"},
        // bytes that start no sequence: each one shown by its value
        {"x\xFFy", "x\\xffy"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},               // an encoded surrogate
        {"\xC0\xAF\xE0\x80\xAF", "\\xc0\\xaf\\xe0\\x80\\xaf"},  // overlong slashes
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},      // above U+10FFFF
        {"\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"Kits\xE6\x97", "Kits\\xe6\\x97"},                // cut at the end
        {"\xE6\x97z\xF0\x9F\x98", "\\xe6\\x97z\\xf0\\x9f\\x98"},
        {"\xA0\xBF\x80\x9B", "\\xa0\\xbf\\x80\\x9b"},      // continuation bytes alone
        // controls
        {"e\x1b[2J\x07\x7f", "e\\x1b[2J\\x07\\x7f"},
        {"a\xC2\x9B" "31m", "a\\u009b31m"},
        {"l1\nl2\r\tz", "l1\\x0al2\\x0d\\x09z"},
        // letters and marks that are neither stay as they are, and so do earlier escapes
        {"Do\xC4\x9F" "an \xC2\xA0\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xE2\x80\x8D", ""},
        {"\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", ""},  // right-to-left letters
        {"C:\\mods\\x1b \\u200e", ""},
    };
    for (const Case& c : cases) {
        const std::string want = c.shown.empty() ? c.in : c.shown;
        const std::string name = kiln::visible_name(c.in), message = kiln::visible_message(c.in);
        EXPECT_EQ(name, want) << c.in;
        EXPECT_EQ(kiln::has_hidden_controls(c.in), message != c.in) << c.in;
        for (const auto& [shown, keep_layout] : {std::pair{name, false}, std::pair{message, true}}) {
            std::u32string points;
            ASSERT_TRUE(decode(shown, points)) << shown;
            for (char32_t p : points) EXPECT_FALSE(hidden(p, keep_layout)) << shown << " holds U+" << std::hex << unsigned(p);
            // stable: shown again, nothing changes
            EXPECT_EQ(keep_layout ? kiln::visible_message(shown) : kiln::visible_name(shown), shown);
        }
    }
    // a message keeps its own layout, and only that
    EXPECT_EQ(kiln::visible_message("a\r\nb\tc\rd\n\xE2\x80\x8F\xFF"), "a\r\nb\tc\\x0dd\n\\u200f\\xff");
}

}  // namespace
