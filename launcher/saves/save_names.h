#pragma once
// Canonical save file names: lower-case letters and digits, a hyphen, a number, ".sav".
#include <string>

namespace launcher {

// Whether stem (a file name without ".sav") is letters/digits, "-", digits.
bool canonical_stem(const std::string& stem);
// The stem material for any UTF-8 text: accents dropped, kana as romaji, the rest left out;
// only a-z and 0-9, at most 32 bytes, possibly empty.
std::string file_name_for(const std::string& text);
// The first base-N.sav (N = 1, 2, ...) that does not exist in saves/; the name only.
std::string free_name(const std::string& base);
// Names equal when ASCII upper case is folded to lower case.
bool same_file(const std::string& a, const std::string& b);

}  // namespace launcher
