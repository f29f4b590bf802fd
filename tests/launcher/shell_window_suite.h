#pragma once
// The launcher's window in the test process, shared by the suites that drive its loop: a real
// offscreen SDL window (1040 wide, Height high) with the software renderer, which has no
// vertical sync of its own here, the toolkit on it and the "game closed" event registered.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "kiln/input_libraries.h"
#include "kiln/ui.h"
#include "shell_state.h"

template <int Height>
class ShellWindowSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        kiln::keep_input_libraries_loaded();  // as the launcher does
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
        launcher::Shell& s = launcher::shell();
        ASSERT_TRUE(SDL_CreateWindowAndRenderer("launcher", 1040, Height, SDL_WINDOW_RESIZABLE, &s.window, &s.renderer))
            << SDL_GetError();
        kiln::ui::init(s.window, s.renderer, 1.0f);
        s.game_exited_event = SDL_RegisterEvents(1);
    }
    static void TearDownTestSuite() {
        kiln::ui::shutdown();
        SDL_Quit();
    }
};
