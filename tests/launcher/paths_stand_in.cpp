// The installation folder for tests built before the launcher's own paths(): the test
// program's folder, as the launcher takes its executable's folder. Weak, so the real one wins.
#include <SDL3/SDL_filesystem.h>

#include "paths.h"

namespace launcher {

__attribute__((weak)) const Paths& paths() {
    static const Paths p{SDL_GetBasePath() ? SDL_GetBasePath() : "./"};
    return p;
}

}  // namespace launcher
