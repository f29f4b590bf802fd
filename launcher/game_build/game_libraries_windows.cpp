// The game's Windows libraries: the shell's, for the command line as CommandLineToArgvW splits it.
#include "game_libraries.h"

namespace launcher {

std::vector<std::string> game_system_libraries() { return {"-lshell32"}; }

}  // namespace launcher
