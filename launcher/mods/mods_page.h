#pragma once
// The Mods page (page 2 of the window), as the shell calls it. GUI thread.
#include <string>

struct SDL_Window;

namespace launcher {

// Keeps the list in step with mods/, feeds the worker, then draws the page; window parents
// the file dialogs.
void mods_tab(SDL_Window* window);
// A dropped .zip or folder: installed on a later frame of the page, when the worker is idle.
// A path still waiting is replaced.
void mods_drop(const std::string& path);

}  // namespace launcher
