#pragma once
// Canonical save file names: lower-case letters and digits, a hyphen, a number, ".sav".
#include <string>

namespace launcher {

// Whether stem (a file name without ".sav") is letters/digits, "-", digits.
bool canonical_stem(const std::string& stem);
// The stem material for any UTF-8 text: accents dropped, kana as romaji, the rest left out;
// only a-z and 0-9, at most 32 bytes, possibly empty.
std::string file_name_for(const std::string& text);
// Whether a save may take the name (a file name ending in ".sav") in saves/ without replacing
// anything: no other file holds it, no other file holds its achievement state file's name, and
// no other save has the same stem (its state file would be the same). from, when not empty, is
// the save being renamed: its own entries do not count.
bool name_free(const std::string& name, const std::string& from);
// The first base-N.sav (N = 1, 2, ...) that name_free allows in saves/; the name only.
std::string free_name(const std::string& base);
// Names equal when ASCII upper case is folded to lower case.
bool same_file(const std::string& a, const std::string& b);

}  // namespace launcher
