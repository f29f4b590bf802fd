// Page 1: the shared settings panel on the launcher's store, with the installed mods' options.
#include "settings_page.h"

#include "kiln/ui/bindings.h"
#include "kiln/ui/settings_panel.h"
#include "mod_commands.h"
#include "paths.h"
#include "settings_store.h"

namespace launcher {

bool settings_capturing() { return kiln::ui::capturing(); }

void settings_event(const SDL_Event& event) { kiln::ui::capture_event(event); }

void settings_ui() {
    kiln::ui::SettingsOptions options;  // the launcher as host: everything else at its default
    options.mods = mods_settings_list();
    kiln::ui::settings_panel(settings(), paths().base + "tkvp.ini", options);
}

}  // namespace launcher
