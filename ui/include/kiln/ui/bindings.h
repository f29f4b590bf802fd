#pragma once
// Binding capture: after the player clicks an action in a binding table, the next key, gamepad
// button or axis push becomes its binding in tkvp.ini. While capturing() is true the host sends
// every key-down, gamepad-button-down and gamepad-axis-motion event to capture_event instead of
// process_event, so ImGui never sees the input being bound.
#include <SDL3/SDL.h>

namespace kiln::ui {

bool capturing();
void capture_event(const SDL_Event& event);

}  // namespace kiln::ui
