// The panel's state and the saving rule that every page goes through.
#include "settings_panel_state.h"

#include "kiln/language.h"
#include "settings_blocks.h"

namespace kiln::ui {

namespace {
PanelState g_state;
}  // namespace

PanelState& panel_state() { return g_state; }

Config* panel_config() { return g_state.config; }
const std::string& panel_path() { return g_state.path; }
const SettingsOptions& panel_options() { return g_state.options; }
const std::string& panel_status() { return g_state.status; }
bool narrow() { return g_state.narrow; }

void saved_change() {
    if (!g_state.config) return;
    bool ok = config_save(g_state.path, *g_state.config);
    g_state.status = ok ? tr("Saved to tkvp.ini.", "Salvo no tkvp.ini.")
                        : tr("Could not write tkvp.ini.", "Não foi possível gravar o tkvp.ini.");
    // Copied first: the callback may draw or change the options being held.
    if (std::function<void()> notify = g_state.options.on_change) notify();
}

void set(const char* section, const char* key, const std::string& value) {
    if (!g_state.config) return;
    g_state.config->set(section, key, value);
    saved_change();
}

void open_mod_settings(const std::string& name) {
    g_state.page = 5;
    g_state.mod = name;
}

}  // namespace kiln::ui
