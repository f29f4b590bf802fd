#pragma once
// Page 5 of the window: one save's achievements, and a check of that save on request.
#include <string>
#include <vector>

struct SDL_Renderer;

namespace launcher {

// Draws the page for this frame inside the launcher's window.
void achievements_tab(SDL_Renderer* renderer);

// What "Check this save" does: evaluates the shown save and stores what it unlocked.
void achievements_check();

// What the page holds: the listed saves, the shown one and the last check's result line.
const std::vector<std::string>& achievements_saves();
const std::string& achievements_shown();
const std::string& achievements_status();

}  // namespace launcher
