// vk3-frontend: the launcher's entry. Verbs run without a window and end with their exit code;
// any other command line opens the window.
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "mod_commands.h"
#include "prepare_cli.h"
#include "process.h"
#include "settings_store.h"
#include "shell_window.h"
#include "stop_signals.h"
#include "update.h"

namespace {

int run(int argc, char* argv[]) {
    std::string verb = argc >= 2 ? argv[1] : "";
    bool mod_verb = argc == 3 && (verb == "--install-mod" || verb == "--mod-from-dump");
    if (verb == "--prepare" || mod_verb || verb == "--update") {
        launcher::attach_console();
        launcher::catch_stop_signals([] {
            launcher::prepare_stop();
            launcher::update_stop();
            launcher::mods_stop();
        });
    }
    launcher::settings_load();  // in every mode, so the language of tkvp.ini holds
    if (verb == "--prepare") return launcher::prepare_cli(argc >= 3 ? argv[2] : "");
    if (mod_verb) return launcher::mods_cli(verb, argv[2]);
    if (verb == "--update") {
        launcher::update_cleanup();
        return launcher::update_cli();
    }
    return launcher::run_window();
}

}  // namespace

int main(int argc, char* argv[]) {
    int code = run(argc, argv);
    launcher::end_child_processes();  // a tool still running (a release check's curl) ends with us
    // Detached workers (release check, game waiter, mods worker) may still use the launcher's
    // state: end without running static destructors under them.
    std::fflush(nullptr);
    std::_Exit(code);
}
