#include "job.h"

namespace launcher {

// Recompiling, compiling and linking the game come here, after the compiler is installed.
// Until they exist the build step succeeds without doing anything.
bool build_game(Job&) { return true; }

}  // namespace launcher
