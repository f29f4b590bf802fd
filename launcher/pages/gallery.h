#pragma once
// Page 6 of the window: the screenshots the game saved, as a grid and a full-window viewer.
#include <string>
#include <vector>

struct SDL_Renderer;

namespace launcher {

// Draws the page body into the current window; the renderer makes the textures.
void gallery_tab(SDL_Renderer* renderer);
// Whether the viewer is open (the page header then leaves Escape and the east button alone).
bool gallery_viewing();

// The listed file names, newest first, and the viewer's index in them (-1 when closed).
std::vector<std::string> gallery_names();
int gallery_open_index();

}  // namespace launcher
