#pragma once
// Keeps the game's loop from drawing as fast as it can where no display's vertical sync holds it
// back: without vsync it draws at the display's refresh rate, and without a display (SDL's
// offscreen driver accepts vsync but has nothing to wait for) only a few frames a second, as no
// one sees them: an idle game stays cheap, and a quit is still seen within a fraction of a second.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>

namespace kiln::game {

inline constexpr double kDisplaylessHz = 5.0;

struct FramePace {
    uint64_t interval_ns = 0;  // 0: the present itself waits for the display
    uint64_t next_ns = 0;      // when the next frame may start, on SDL's nanosecond clock
};

inline double refresh_rate(SDL_Window* window) {
    SDL_DisplayID display = window ? SDL_GetDisplayForWindow(window) : 0;
    if (display == 0) display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    if (mode && mode->refresh_rate > 1.0f) return mode->refresh_rate;
    return 60.0;
}

inline FramePace frame_pace_for(SDL_Window* window, bool vsync) {
    FramePace pace;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        pace.interval_ns = uint64_t(1e9 / kDisplaylessHz);
    else if (!vsync)
        pace.interval_ns = uint64_t(1e9 / refresh_rate(window));
    return pace;
}

// Waits until the next frame may start; frames that fell behind are not made up for. A plain
// sleep: a precise one spins through its last part.
inline void pace_frame(FramePace& pace) {
    if (pace.interval_ns == 0) return;
    uint64_t now = SDL_GetTicksNS();
    if (pace.next_ns > now) {
        SDL_DelayNS(pace.next_ns - now);
        now = SDL_GetTicksNS();
    }
    if (pace.next_ns == 0 || now > pace.next_ns + pace.interval_ns) pace.next_ns = now;
    pace.next_ns += pace.interval_ns;
}

}  // namespace kiln::game
