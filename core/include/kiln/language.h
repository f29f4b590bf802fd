#pragma once
// The text language of every bilingual text: English or Brazilian Portuguese.
#include <cstdint>
#include <string>

namespace kiln {

enum class Language : int { en = 0, pt = 1 };

void set_language(Language language);
Language language();

// The text of the current language.
inline const char* tr(const char* en, const char* pt) { return language() == Language::pt ? pt : en; }

// A count and its noun in the current language: "1 file", "3 files"; "1 arquivo", "0 arquivos".
inline std::string counted(uint64_t n, const char* en_one, const char* en_many, const char* pt_one,
                           const char* pt_many) {
    return std::to_string(n) + " " + (n == 1 ? tr(en_one, pt_one) : tr(en_many, pt_many));
}

}  // namespace kiln
