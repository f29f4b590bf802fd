/*
 * Holds the launcher's settings in one global Config with tkvp.ini as its file. settings_load must
 * run first; until then settings() holds the defaults. Each settings_set rewrites the whole file
 * right after changing the value.
 */
#include "settings_store.h"

#include "kiln/log.h"
#include "paths.h"

namespace launcher {
namespace {

kiln::Config g_config;

std::string settings_path() { return paths().base + "tkvp.ini"; }

}  // namespace

void settings_load() {
    kiln::config_load(settings_path(), g_config);  // a missing file leaves the defaults
    // Taken after loading so the text language follows the file; a reload applies a language
    // changed there.
    kiln::set_language(g_config);
}

kiln::Config& settings() { return g_config; }

void settings_set(const std::string& section, const std::string& key, const std::string& value) {
    g_config.set(section, key, value);
    std::string path = settings_path();
    if (!kiln::config_save(path, g_config)) kiln::log_printf("[launcher] cannot write %s\n", path.c_str());
}

}  // namespace launcher
