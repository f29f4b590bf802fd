#pragma once
// Text of a save: the team name is stored in Shift-JIS (Windows code page 932).
#include <string>

namespace launcher {

// UTF-16 of the bytes; characters that cannot be converted are left out.
std::u16string sjis_to_utf16(const std::string& bytes);

}  // namespace launcher
