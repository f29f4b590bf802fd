#pragma once
// The game's loop runs at the display's refresh rate, 60 passes a second where there is no
// display (SDL's offscreen driver accepts vsync but has nothing to wait for) or vsync is refused.
// A pass draws only while something may change what the window shows; once nothing did for a
// second's worth of passes the picture stands and a pass only looks at the events and sleeps:
// an idle game stays cheap on any renderer, and a quit is still seen at once.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>

namespace kiln::game {

inline constexpr double kNoDisplayHz = 60.0;

struct FramePace {
    uint64_t interval_ns = 0;    // one pass at the display's rate
    bool present_waits = false;  // vsync holds: a present already waits for the display
    int settle_passes = 0;       // how many passes still draw after the last change
    uint64_t next_ns = 0;        // when the next pass may start, on SDL's nanosecond clock
    int settle = 0;              // passes left to draw before the picture stands
};

inline double refresh_rate(SDL_Window* window) {
    SDL_DisplayID display = window ? SDL_GetDisplayForWindow(window) : 0;
    if (display == 0) display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    if (mode && mode->refresh_rate > 1.0f) return mode->refresh_rate;
    return kNoDisplayHz;
}

inline bool displayless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

inline FramePace frame_pace_for(SDL_Window* window, bool vsync) {
    FramePace pace;
    const bool none = displayless();
    const double hz = none ? kNoDisplayHz : refresh_rate(window);
    pace.interval_ns = uint64_t(1e9 / hz);
    pace.present_waits = vsync && !none;
    pace.settle_passes = int(hz + 0.5);
    pace.settle = pace.settle_passes;
    return pace;
}

// Whether this pass draws and presents. ImGui answers some input only a frame or more later
// (hover delays, fades), so a change keeps the passes drawing for a second.
inline bool frame_due(FramePace& pace, bool changed) {
    if (changed) pace.settle = pace.settle_passes;
    if (pace.settle <= 0) return false;
    --pace.settle;
    return true;
}

// Waits until the next pass may start; passes that fell behind are not made up for. After a
// present that waited for the display the timeline starts there. A plain sleep: a precise one
// spins through its last part.
inline void pace_frame(FramePace& pace, bool presented) {
    uint64_t now = SDL_GetTicksNS();
    if (presented && pace.present_waits) {
        pace.next_ns = now + pace.interval_ns;
        return;
    }
    if (pace.next_ns > now) {
        SDL_DelayNS(pace.next_ns - now);
        now = SDL_GetTicksNS();
    }
    if (pace.next_ns == 0 || now > pace.next_ns + pace.interval_ns) pace.next_ns = now;
    pace.next_ns += pace.interval_ns;
}

}  // namespace kiln::game
