#pragma once
// Text on its way to a console, a log or the window: control characters that came with a name
// would recolour or clear the terminal, start a line of their own or turn the text around, and
// bytes that are no UTF-8 would show as something else everywhere, so they are shown escaped:
// the C0 controls and DEL as \x1b, the C1 controls (U+0080 to U+009F, among them the 8-bit CSI)
// and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
// as \u009b, and every byte that starts no well-formed UTF-8 sequence (a stray continuation
// byte, an overlong form, an encoded surrogate, a code point above U+10FFFF, a cut sequence,
// 0xC0, 0xC1, 0xF5 to 0xFF) as \xff. What comes out is valid UTF-8, and escaping it again
// changes nothing.
#include <string>
#include <string_view>

namespace kiln {

// Every control character escaped: for a name inside a line.
std::string visible_name(std::string_view text);
// A whole message: the line feeds and tabs that lay it out stay (a carriage return too, right
// before a line feed); every other control character is escaped.
std::string visible_message(std::string_view text);
// The length in bytes of such a control at byte i of the text, or 0.
size_t control_length(std::string_view text, size_t i);
// The length in bytes of the character at byte i: its well-formed UTF-8 sequence, else 1.
size_t char_length(std::string_view text, size_t i);
// Whether visible_message would change the text.
bool has_hidden_controls(std::string_view text);

}  // namespace kiln
