#pragma once
// Stand-in for SDL3's umbrella header: only what the stand-in game build needs.
#include <SDL3/SDL_filesystem.h>
