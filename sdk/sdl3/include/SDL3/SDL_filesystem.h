#pragma once
// Stand-in for the part of SDL3's file-system interface that the game's sources use.
#ifdef __cplusplus
extern "C" {
#endif

// The folder of the running executable, ending in a separator; null when it cannot be told.
// The string belongs to the library.
const char* SDL_GetBasePath(void);

#ifdef __cplusplus
}
#endif
