#pragma once
// Achievements drawn with kiln::ui: the list with its progress bar, the unlock pop-up, and a
// process-wide cache of PNG files turned into SDL textures.
#include <SDL3/SDL.h>

#include <string>

#include "kiln/achievements.h"

namespace kiln::ui {

// The texture of a PNG file, made once per path with the first caller's renderer and kept until
// the process ends; null for an empty path or a file that cannot be loaded (tried only once).
SDL_Texture* png_texture(SDL_Renderer* renderer, const std::string& path);

// The list of every definition, newest unlocked first, into the current window.
void achievements_list(const Achievements& achievements, SDL_Renderer* renderer);

// The unlock notice on the foreground draw list; t from 0 (above the screen, transparent)
// to 1 (fully in, opaque).
void achievement_popup(const Achievement& achievement, SDL_Renderer* renderer, const std::string& icon_path,
                       float t);

}  // namespace kiln::ui
