#pragma once
// Text on its way to a console or a log: control characters (U+0000 to U+001F and U+007F) that
// came with a name would recolour or clear the terminal, or start a line of their own, so they
// are shown escaped, as \x1b.
#include <string>
#include <string_view>

namespace kiln {

// Every control character escaped: for a name inside a line.
std::string visible_name(std::string_view text);
// A whole message: the line feeds and tabs that lay it out stay (a carriage return too, right
// before a line feed); every other control character is escaped.
std::string visible_message(std::string_view text);
// Whether visible_message would change the text.
bool has_hidden_controls(std::string_view text);

}  // namespace kiln
