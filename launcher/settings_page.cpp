// Page 1: the shared settings panel on the launcher's store, with the installed mods' options.
#include "settings_page.h"

#include "mod_commands.h"
#include "paths.h"
#include "settings_store.h"

namespace launcher {

// kiln::ui::capturing() of the binding capture, once it is in kiln_ui
bool settings_capturing() { return false; }

// kiln::ui::capture_event(event) of the binding capture, once it is in kiln_ui
void settings_event(const SDL_Event&) {}

void settings_ui() {
    // kiln::ui::settings_panel(settings(), paths().base + "tkvp.ini", options) with
    // options.mods = mods_settings_list(), once the panel is in kiln_ui
}

}  // namespace launcher
