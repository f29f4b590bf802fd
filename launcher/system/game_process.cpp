// The name the running-game check looks for, in one place for both platforms.
#include <cstdlib>

#include "process.h"

namespace launcher {

std::string game_process_name() {
    const char* own = std::getenv("VK3_GAME_PROCESS");
    return own && *own ? own : "tkvp.exe";
}

}  // namespace launcher
