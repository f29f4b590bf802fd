/*
 * Saves settings by walking the built-in template line by line. Comments, blank lines and headers
 * are copied as they are, and each key line is rewritten with the config's current value, or left
 * empty after "=". The saved file therefore keeps the template's order and comments and drops keys
 * the template lacks. The one exception is the "mod_settings." entries, which are appended after
 * the template's last header. Every write goes through replace_file.
 */
#include "kiln/config.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "config_text.h"
#include "kiln/files.h"
#include "kiln/log.h"

namespace kiln {
namespace {

constexpr std::string_view kModSettingsPrefix = "mod_settings.";

// Writes beside the target and renames over it, so a failed write leaves the old file whole.
bool replace_file(const std::string& path, std::string_view text) {
    // The stream is flushed and closed, with each result checked, before the rename. On any
    // failure the temporary file is removed and the target is left as it was.
    std::filesystem::path target = fs_path(path);
    std::filesystem::path temp = fs_path(path + ".tmp");
    FILE* file = create_new_file(temp);
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

}  // namespace

// A line break inside a key or value would start a new line in the file (a new key, or a
// section header), so each one is written as a space.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

bool config_save(const std::string& path, const Config& config) {
    std::string_view tmpl = default_config_text();
    std::string out;
    out.reserve(tmpl.size() + 1024);
    std::string section;
    size_t pos = 0;
    while (pos < tmpl.size()) {
        size_t end = tmpl.find('\n', pos);
        if (end == std::string_view::npos) end = tmpl.size();
        std::string_view line = tmpl.substr(pos, end - pos);
        std::string_view t = ini_trim(line);
        pos = end + 1;
        size_t eq = t.find('=');
        if (ini_is_header(t)) {
            section = ini_lower(ini_trim(t.substr(1, t.size() - 2)));
        } else if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos) {
            std::string key(ini_trim(t.substr(0, eq)));
            const Config::Entry* entry = config.find(section, key);
            out += key;
            out += " =";
            if (entry && !entry->value.empty()) {
                out += ' ';
                out += one_line(entry->value);
            }
            out += '\n';
            continue;
        }
        out += line;
        out += '\n';
    }
    for (const auto& [key, entry] : config.values) {
        // Mod settings with empty values are not written, so clearing one drops its line. The keys
        // were lower-cased when parsed, so they are written in lower case.
        if (!key.starts_with(kModSettingsPrefix) || entry.value.empty()) continue;
        out += one_line(std::string_view(key).substr(kModSettingsPrefix.size()));
        out += " = ";
        out += one_line(entry.value);
        out += '\n';
    }
    return replace_file(path, out);
}

// Overwrites any existing file with the template as it is, comments included.
bool config_write_default(const std::string& path) {
    if (!replace_file(path, default_config_text())) return false;
    log_printf("[config] wrote the default settings to %s\n", path.c_str());
    return true;
}

}  // namespace kiln
