// Window mode: SDL, the window and renderer, the toolkit and a Japanese face, the test hooks,
// the main loop, and the shutdown that waits for the build job.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "kiln/config.h"
#include "kiln/files.h"
#include "kiln/input_libraries.h"
#include "kiln/log.h"
#include "kiln/ui.h"
#include "paths.h"
#include "readiness.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "shell_window.h"
#include "update.h"
#include "version.h"

namespace launcher {
namespace {

// Lower, the home page has no room left for its status text between the titles and the menu;
// narrower, the first line of the Gallery page runs past the edge in Portuguese.
constexpr int kMinimumWidth = 860;
constexpr int kMinimumHeight = 600;

// The whole window, not only its inside, has to fit the usable area, else its bottom row lies
// under the task bar.
void keep_on_screen(SDL_Window* window, const SDL_Rect& usable, bool cut) {
    if (usable.w <= 0 || usable.h <= 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right)) top = left = bottom = right = 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const int fit_w = std::min(w, usable.w - left - right), fit_h = std::min(h, usable.h - top - bottom);
    if (fit_w > 0 && fit_h > 0 && (fit_w != w || fit_h != h)) {
        SDL_SetWindowSize(window, fit_w, fit_h);
        w = fit_w;
        h = fit_h;
        cut = true;
    }
    if (cut)
        SDL_SetWindowPosition(window, usable.x + left + std::max(0, (usable.w - left - right - w) / 2),
                              usable.y + top + std::max(0, (usable.h - top - bottom - h) / 2));
}

float display_scale() {
    float scale = SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay());
    return scale > 0 ? scale : 1.0f;  // also catches NaN
}

void read_test_hooks() {
    Shell& s = shell();
    if (const char* shot = std::getenv("VK3_LAUNCHER_SHOT")) {
        s.shot = shot;
        s.home_since = -10;  // the emblem stands still in the picture
    }
    if (const char* tab = std::getenv("VK3_LAUNCHER_TAB")) s.screen = std::clamp(std::atoi(tab), 0, 6);
    if (std::getenv("VK3_LAUNCHER_PLAY") || std::getenv("VK3_LAUNCHER_NEW_SAVE")) s.play_menu = true;
}

}  // namespace

WindowSize window_size(float scale) {
    if (!(scale > 0)) scale = 1;
    return {int(1040 * scale), int(640 * scale)};
}

WindowSize fit_window(WindowSize wanted, int usable_width, int usable_height) {
    if (usable_width > 0) wanted.width = std::min(wanted.width, usable_width);
    if (usable_height > 0) wanted.height = std::min(wanted.height, usable_height);
    return wanted;
}

void settle_window(SDL_Window* window, float scale, WindowSize wanted, const SDL_Rect& usable) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    keep_on_screen(window, usable, w != wanted.width || h != wanted.height);
    SDL_GetWindowSize(window, &w, &h);
    const WindowSize least = minimum_window_size(scale, {w, h});
    SDL_SetWindowMinimumSize(window, least.width, least.height);
    shell().least_width = least.width;
    shell().least_height = least.height;
}

WindowSize minimum_window_size(float scale, WindowSize first) {
    if (!(scale > 0)) scale = 1;
    return {std::min(int(kMinimumWidth * scale), first.width), std::min(int(kMinimumHeight * scale), first.height)};
}

int run_window() {
    kiln::keep_input_libraries_loaded();
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    kiln::log_printf("[launcher] %s in %s (sdk %s)\n", kVersion, paths().base.c_str(), sdk_version().c_str());
    update_cleanup();
    std::error_code ec;
    std::filesystem::create_directories(kiln::fs_path(paths().base + "screenshots"), ec);

    Shell& s = shell();
    s.read_only = !folder_writable(paths().base);
    if (s.read_only) kiln::log_printf("[launcher] the folder %s cannot be written\n", paths().base.c_str());
    float scale = display_scale();
    SDL_Rect usable{};
    if (!SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable)) usable = SDL_Rect{};
    const WindowSize wanted = window_size(scale);
    const WindowSize size = fit_window(wanted, usable.w, usable.h);
    if (!SDL_CreateWindowAndRenderer("Velmora Kickoff 3 - The Grumhorn (launcher)", size.width, size.height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY, &s.window, &s.renderer)) {
        kiln::log_printf("[launcher] cannot create the window: %s\n", SDL_GetError());
        return 1;
    }
    settle_window(s.window, scale, wanted, usable);
    SDL_SetRenderVSync(s.renderer, 1);
    kiln::ui::init(s.window, s.renderer, scale);
    // team names in saves and the players' folders hold Japanese
    kiln::ui::merge_japanese_font(scale);
    s.game_exited_event = SDL_RegisterEvents(1);
    if (settings().get_bool("launcher", "check_updates")) update_check_start();
    read_test_hooks();

    run_loop();

    close_after_job();
    job_stop_and_wait(s.job);  // until its worker made its last write, not only cleared running
    update_stop();
    kiln::ui::shutdown();
    SDL_Quit();
    return 0;
}

}  // namespace launcher
