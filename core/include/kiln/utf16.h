#pragma once
// UTF-8 and UTF-16 for the Windows system calls, the one conversion of everything that links
// the core library (defined in the Windows build only). Neither direction fails: a byte
// sequence that is not UTF-8, and an unpaired surrogate (which Windows file names may hold),
// each become U+FFFD.
#include <string>
#include <string_view>

namespace kiln {

std::wstring utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::wstring_view utf16);

}  // namespace kiln
