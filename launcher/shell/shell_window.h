#pragma once
// Window mode of the launcher.
#include <SDL3/SDL.h>

namespace launcher {

struct WindowSize {
    int width;
    int height;
};

// 1040 by 640 times the display's content scale (1 when that is not positive).
WindowSize window_size(float scale);

// The first size: wanted, each side cut to the display's usable area (without task bars) when
// it is larger; an area that is not known (0) leaves that side as it is.
WindowSize fit_window(WindowSize wanted, int usable_width, int usable_height);

// The smallest window in which every page still reads, times the scale; never larger than the
// first size, which may already be cut to a small screen.
WindowSize minimum_window_size(float scale, WindowSize first);

// Once the window exists, whose title bar and borders are known then: the whole window on the
// usable area (centred there when its size had to be cut), and its minimum size.
void settle_window(SDL_Window* window, float scale, WindowSize wanted, const SDL_Rect& usable);

// Opens the window and runs it until the player quits; the process exit code.
int run_window();

}  // namespace launcher
