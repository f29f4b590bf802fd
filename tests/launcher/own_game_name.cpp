// Linked into every launcher test program: the running-game check (and every launcher such a
// program starts) looks for a game process named after this program, so a tkvp.exe elsewhere on
// the machine (the player's game, another test's stand-in) changes no verdict.
#include <string>

#include "test_support.h"

namespace {

// Short enough for the 15 characters Linux keeps of a process name.
[[maybe_unused]] const bool g_own_game_name = [] {
    test_support::set_env("VK3_GAME_PROCESS", "g" + std::to_string(test_support::process_id()) + ".exe");
    return true;
}();

}  // namespace
