#pragma once
// Window mode of the launcher.

namespace launcher {

struct WindowSize {
    int width;
    int height;
};

// 1040 by 640 times the display's content scale (1 when that is not positive).
WindowSize window_size(float scale);

// Opens the window and runs it until the player quits; the process exit code.
int run_window();

}  // namespace launcher
