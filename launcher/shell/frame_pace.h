#pragma once
// Keeps the window from drawing faster than its display refreshes, also where vertical sync is
// not in effect (the software renderer, some virtual machines), so an idle launcher stays cheap.
#include <SDL3/SDL.h>

#include <cstdint>

namespace launcher {

struct FramePace {
    uint64_t next_ns = 0;  // when the next frame may start, on SDL's nanosecond clock
};

// The refresh rate of the display that shows the window, 60 when it is not known.
double refresh_rate(SDL_Window* window);

// Waits until the next frame may start at hz frames a second. Frames that fell behind are
// not made up for: the timeline starts again from now.
void pace_frame(FramePace& pace, double hz);

}  // namespace launcher
