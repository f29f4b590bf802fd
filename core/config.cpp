#include "kiln/config.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "config_text.h"
#include "kiln/files.h"
#include "kiln/log.h"
#include "kiln/small_file.h"

namespace kiln {
namespace {

std::string joined_key(const std::string& section, const std::string& key) {
    return ini_lower(section) + "." + ini_lower(key);
}

// Every line is counted, blank and comment lines included, so warnings name the true line. A key
// that appears again overwrites the earlier one. A key before any header goes under the empty
// section as ".key". Section and key names are lower-cased; values keep their case.
void parse(std::string_view text, bool numbered, Config& config) {
    std::string section;
    int counter = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = ini_trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++counter;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (ini_is_header(line)) {
            section = ini_lower(ini_trim(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            log_printf("[config] %s:%d: expected \"key = value\"\n", config.path.c_str(), counter);
            continue;
        }
        // The section is already lower-cased, so this builds the same key joined_key does and find
        // can match it.
        Config::Entry& entry = config.values[section + "." + ini_lower(ini_trim(line.substr(0, eq)))];
        entry.value = std::string(ini_trim(line.substr(eq + 1)));
        entry.line = numbered ? counter : 0;
    }
}

// Built once, on first use; later calls share the same parsed defaults.
const Config& defaults() {
    static const Config built = [] {
        Config config;
        parse(default_config_text(), false, config);
        return config;
    }();
    return built;
}

// Reads a leading decimal int the way "%d" does (sign, digits, the rest ignored), except that
// a number beyond int's range fails instead of being undefined.
bool scan_int(const std::string& text, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    const int64_t limit =
        negative ? -int64_t(std::numeric_limits<int>::min()) : int64_t(std::numeric_limits<int>::max());
    int64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > limit) return false;
    }
    out = int(negative ? -n : n);
    return true;
}

// tkvp.ini holds a few hundred short lines: a file above this is not a settings file.
constexpr uint64_t kSettingsFileLimit = uint64_t(1) << 20;

bool read_file(const std::string& path, std::string& text) {
    std::string error;
    SmallRead got = read_small_file(path, kSettingsFileLimit, text, error);
    if (got == SmallRead::failed) log_printf("[config] %s\n", error.c_str());
    return got == SmallRead::ok;
}

}  // namespace

const Config::Entry* Config::find(const std::string& section, const std::string& key) const {
    auto it = values.find(joined_key(section, key));
    return it == values.end() ? nullptr : &it->second;
}

std::string Config::get(const std::string& section, const std::string& key) const {
    const Entry* entry = find(section, key);
    return entry ? entry->value : std::string();
}

// A missing key gives lo. A bad value from the defaults also gives lo, silently. A bad value from
// the user's file is warned about and replaced by the default's value: volume = 150 with a range
// of 0 to 100 gives 100.
int Config::get_int(const std::string& section, const std::string& key, int lo, int hi) const {
    const Entry* entry = find(section, key);
    if (!entry) return lo;
    int n = 0;
    if (scan_int(entry->value, n) && lo <= n && n <= hi) return n;
    if (entry->line == 0) return lo;
    warn(*entry, "\"" + entry->value + "\" is not a number from " + std::to_string(lo) + " to " +
                     std::to_string(hi));
    return defaults().get_int(section, key, lo, hi);
}

// A missing key reads false. English and Portuguese words are accepted, and anything else is
// warned about and reads false, not the default.
bool Config::get_bool(const std::string& section, const std::string& key) const {
    const Entry* entry = find(section, key);
    if (!entry) return false;
    std::string v = ini_lower(entry->value);
    if (v == "1" || v == "yes" || v == "sim" || v == "true") return true;
    if (v == "false" || v == "0" || v == "no" || v == "nao" || v == "n\xC3\xA3o") return false;
    warn(*entry, "\"" + entry->value + "\" is not true or false");
    return false;
}

// Entries from the built-in template are reported as "defaults" rather than under the user's path.
void Config::warn(const Entry& entry, const std::string& message) const {
    log_printf("[config] %s:%d: %s\n", entry.line == 0 ? "defaults" : path.c_str(), entry.line,
               message.c_str());
}

// An entry read from the file keeps its line number, so later warnings still point into the file.
void Config::set(const std::string& section, const std::string& key, const std::string& value) {
    Entry& entry = values[joined_key(section, key)];
    entry.value = value;
    if (entry.line == 0) entry.line = -1;
}

// config holds the defaults, with the path set, even when the read fails and false is returned.
bool config_load(const std::string& path, Config& config) {
    config = defaults();
    config.path = path;
    std::string text;
    if (!read_file(path, text)) return false;
    // for the log only: a verb's console shows its result, not where the settings came from
    log_brief("", "[config] settings from " + path + "\n");
    parse(text, true, config);
    return true;
}

bool ini_parse(const std::string& text, const std::string& name, Config& config) {
    config = Config{};
    config.path = name;
    parse(text, true, config);
    return true;
}

bool ini_load(const std::string& path, Config& config) {
    config = Config{};
    config.path = path;
    std::string text;
    if (!read_file(path, text)) return false;
    parse(text, true, config);
    return true;
}

// Only a prefix is tested: "pt-BR" and "portuguese" give pt, and "english" gives en. A missing or
// empty value gives en silently, while any other value is warned about and gives en. entry is
// non-null whenever v is not empty.
void set_language(const Config& config) {
    const Config::Entry* entry = config.find("ui", "language");
    std::string v = entry ? ini_lower(entry->value) : std::string();
    Language chosen = Language::en;
    if (v.starts_with("pt") || v.starts_with("por")) {
        chosen = Language::pt;
    } else if (!v.empty() && !v.starts_with("en")) {
        config.warn(*entry, "\"" + entry->value + "\" is not en or pt");
    }
    set_language(chosen);
}

}  // namespace kiln
