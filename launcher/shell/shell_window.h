#pragma once
// Window mode of the launcher.
#include <string>
#include <vector>

namespace launcher {

struct WindowSize {
    int width;
    int height;
};

// 1040 by 640 times the display's content scale (1 when that is not positive).
WindowSize window_size(float scale);

// Merges the first candidate font file that exists and loads into the regular and the bold
// face at size pixels; the path merged, "" when none.
std::string merge_font_into_faces(const std::vector<std::string>& candidates, float size);

// Opens the window and runs it until the player quits; the process exit code.
int run_window();

}  // namespace launcher
