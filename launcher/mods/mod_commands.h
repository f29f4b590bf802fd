#pragma once
// What the rest of the launcher calls in the mods module: the Settings-button request, the
// per-mod options for the settings panel, and the verbs --install-mod and --mod-from-dump.
#include <string>
#include <vector>

#include "kiln/mod_settings.h"

namespace launcher {

// True once after a mod's Settings button was pressed on the Mods page.
bool mods_take_settings_request();
// The options of every mod that declares some, enabled mods first in priority order; the
// folder is looked at again at most once a second. GUI thread.
std::vector<kiln::ModSettings> mods_settings_list();
// Runs "--install-mod" or "--mod-from-dump" on path, prints the status line; the exit code.
int mods_cli(const std::string& verb, const std::string& path);
// Asks the verb's install or mod maker to stop and remove what it made; any thread.
void mods_stop();

}  // namespace launcher
