// The game's libraries elsewhere: fontconfig, through which the toolkit finds faces for other
// scripts.
#include "game_libraries.h"

namespace launcher {

std::vector<std::string> game_system_libraries() { return {"-lfontconfig"}; }

}  // namespace launcher
