// Window mode: SDL, the window and renderer, the toolkit and a Japanese face, the test hooks,
// the main loop, and the shutdown that waits for the build job.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

constexpr const char* kJapaneseFonts[] = {
    "C:/Windows/Fonts/YuGothM.ttc",
    "C:/Windows/Fonts/msgothic.ttc",
    "C:/Windows/Fonts/meiryo.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};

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

std::string merge_font_into_faces(const std::vector<std::string>& candidates, float size) {
    ImGuiIO& io = ImGui::GetIO();
    ImFont* regular = io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0];
    for (const std::string& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(kiln::fs_path(path), ec)) continue;
        if (!kiln::ui::merge_font_file(regular, path.c_str(), size)) continue;  // exists but does not load
        kiln::ui::merge_font_file(kiln::ui::bold_font(), path.c_str(), size);
        return path;
    }
    return "";
}

WindowSize window_size(float scale) {
    if (!(scale > 0)) scale = 1;
    return {int(1040 * scale), int(640 * scale)};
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
    float scale = display_scale();
    WindowSize size = window_size(scale);
    if (!SDL_CreateWindowAndRenderer("Velmora Kickoff 3 - The Grumhorn (launcher)", size.width, size.height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY, &s.window, &s.renderer)) {
        kiln::log_printf("[launcher] cannot create the window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderVSync(s.renderer, 1);
    kiln::ui::init(s.window, s.renderer, scale);
    // team names in saves are Japanese
    merge_font_into_faces({std::begin(kJapaneseFonts), std::end(kJapaneseFonts)}, 18.0f * scale);
    s.game_exited_event = SDL_RegisterEvents(1);
    if (settings().get_bool("launcher", "check_updates")) update_check_start();
    read_test_hooks();

    run_loop();

    job_stop_and_wait(s.job);  // until its worker made its last write, not only cleared running
    kiln::ui::shutdown();
    SDL_Quit();
    return 0;
}

}  // namespace launcher
