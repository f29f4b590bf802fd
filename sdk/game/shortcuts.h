#pragma once
// The shortcuts of tkvp.ini ([keyboard] and [gamepad]: names separated by commas) matched
// against SDL events.
#include <SDL3/SDL.h>

#include <string>

#include "kiln/config.h"

namespace kiln::game {

inline bool names_match(const std::string& value, const char* name) {
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos) comma = value.size();
        std::string item = value.substr(pos, comma - pos);
        const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
        if (first != std::string::npos && SDL_strcasecmp(item.substr(first, last - first + 1).c_str(), name) == 0)
            return true;
        pos = comma + 1;
    }
    return false;
}

// Whether the event presses the key or gamepad button bound to the action.
inline bool pressed(const Config& config, const char* action, const SDL_Event& event) {
    if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat)
        return names_match(config.get("keyboard", action), SDL_GetKeyName(event.key.key));
    if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const char* name = SDL_GetGamepadStringForButton(SDL_GamepadButton(event.gbutton.button));
        return name && names_match(config.get("gamepad", action), name);
    }
    return false;
}

// The first key bound to the action, for hints; "" when none.
inline std::string first_key(const Config& config, const char* action) {
    std::string value = config.get("keyboard", action);
    value = value.substr(0, value.find(','));
    const size_t first = value.find_first_not_of(" \t"), last = value.find_last_not_of(" \t");
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

}  // namespace kiln::game
