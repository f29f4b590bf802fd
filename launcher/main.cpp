// vk3-frontend: the launcher's entry. Verbs run without a window and end with their exit code.
#include <SDL3/SDL_main.h>

#include <string>

#include "kiln/log.h"
#include "prepare_cli.h"
#include "settings_store.h"

int main(int argc, char* argv[]) {
    launcher::settings_load();  // in every mode, so the language of tkvp.ini holds
    if (argc >= 2 && std::string(argv[1]) == "--prepare") return launcher::prepare_cli(argc >= 3 ? argv[2] : "");
    kiln::log_printf("[launcher] the window is not built yet; use --prepare [dump.nds]\n");
    return 1;
}
