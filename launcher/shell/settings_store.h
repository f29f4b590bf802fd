#pragma once
// The launcher's one settings store: tkvp.ini in the installation folder over the built-in
// defaults. Used from the GUI thread (or the entry thread of a command-line verb) only.
#include <string>

#include "kiln/config.h"

namespace launcher {

// Replaces the store with the defaults plus the file, and takes the text language from it.
void settings_load();
kiln::Config& settings();
// Changes one value and rewrites the file at once; a failed write is logged, the value stays.
void settings_set(const std::string& section, const std::string& key, const std::string& value);

}  // namespace launcher
