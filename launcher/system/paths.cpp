/*
 * Gives the installation folder, taken once from SDL's base path, or "./" when SDL names none.
 */
#include "paths.h"

#include <SDL3/SDL_filesystem.h>

namespace launcher {

const Paths& paths() {
    static const Paths instance = [] {
        const char* base = SDL_GetBasePath();  // owned by SDL
        return Paths{base && *base ? std::string(base) : std::string("./")};
    }();
    return instance;
}

}  // namespace launcher
