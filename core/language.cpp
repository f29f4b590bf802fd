/*
 * Keeps the current language in an atomic; it is English until set_language is called, and any
 * thread may read it.
 */
#include "kiln/language.h"

#include <atomic>

namespace kiln {
namespace {
std::atomic<int> g_language{static_cast<int>(Language::en)};
}

void set_language(Language language) { g_language.store(static_cast<int>(language)); }

Language language() { return static_cast<Language>(g_language.load()); }

}  // namespace kiln
