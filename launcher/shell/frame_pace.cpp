// Frame pacing by the display's refresh rate.
#include "frame_pace.h"

namespace launcher {

double refresh_rate(SDL_Window* window) {
    SDL_DisplayID display = window ? SDL_GetDisplayForWindow(window) : 0;
    if (display == 0) display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    if (mode && mode->refresh_rate > 1.0f) return mode->refresh_rate;
    return 60.0;
}

void pace_frame(FramePace& pace, double hz) {
    if (!(hz > 0)) hz = 60.0;
    const uint64_t interval = uint64_t(1e9 / hz);
    uint64_t now = SDL_GetTicksNS();
    if (pace.next_ns > now) {
        SDL_DelayPrecise(pace.next_ns - now);
        now = SDL_GetTicksNS();
    }
    // With working vertical sync the present already waited and this timeline stays on it.
    if (pace.next_ns == 0 || now > pace.next_ns + interval) pace.next_ns = now;
    pace.next_ns += interval;
}

}  // namespace launcher
