#pragma once
// The settings store: INI text (tkvp.ini, mod.ini) laid over the built-in defaults.
// Keys are "section.key", both lowered; lookups lower their arguments the same way.
#include <map>
#include <string>
#include <string_view>

#include "kiln/language.h"

namespace kiln {

struct Config {
    struct Entry {
        std::string value;  // trimmed, case kept
        int line = 0;       // 1-based source line; 0 built-in default; -1 set at run time
    };

    std::string path;  // shown in warnings; "" for the built-in defaults
    std::map<std::string, Entry> values;

    const Entry* find(const std::string& section, const std::string& key) const;
    // The stored value or "", without default lookup or warning.
    std::string get(const std::string& section, const std::string& key) const;
    // Always within lo..hi: missing gives lo; a bad value warns and falls back to the built-in default.
    int get_int(const std::string& section, const std::string& key, int lo, int hi) const;
    // A missing key is false; a bad value warns and reads as false (no fall-back).
    bool get_bool(const std::string& section, const std::string& key) const;
    // Logs "[config] file:line: message".
    void warn(const Entry& entry, const std::string& message) const;
    // Changes memory only; follow with config_save to update the file.
    void set(const std::string& section, const std::string& key, const std::string& value);
};

// The built-in defaults, then the file's values over them. False when the file could not be opened.
bool config_load(const std::string& path, Config& config);
// Plain INI, no defaults (mod.ini). name is shown in warnings. Always true.
bool ini_parse(const std::string& text, const std::string& name, Config& config);
// Plain INI from a file, no defaults. False when the file could not be opened.
bool ini_load(const std::string& path, Config& config);

// Rewrites the whole file from the built-in template with the values of config (and the
// non-empty mod_settings entries). The old file stays intact unless every byte was written.
bool config_save(const std::string& path, const Config& config);
// The text with every line break as a space, as config_save writes keys and values: safe to
// paste into one line of an INI file.
std::string one_line(std::string_view text);
// Writes the built-in template unchanged.
bool config_write_default(const std::string& path);

// Takes the text language from ui.language.
void set_language(const Config& config);

}  // namespace kiln
