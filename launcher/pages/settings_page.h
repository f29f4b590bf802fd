#pragma once
// The Settings page: the shared settings panel on the launcher's settings store.
#include <SDL3/SDL_events.h>

namespace launcher {

// A binding capture of the settings panel is running: key, button and axis events go only to it.
bool settings_capturing();
// Hands one event to the running capture.
void settings_event(const SDL_Event& event);
// Draws the page body below the page header.
void settings_ui();

}  // namespace launcher
