#pragma once
// The text language of every bilingual text: English or Brazilian Portuguese.
namespace kiln {

enum class Language : int { en = 0, pt = 1 };

void set_language(Language language);
Language language();

// The text of the current language.
inline const char* tr(const char* en, const char* pt) { return language() == Language::pt ? pt : en; }

}  // namespace kiln
