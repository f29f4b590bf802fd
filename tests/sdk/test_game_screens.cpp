// The game's two screens as tkvp.ini's video section lays them out, drawn on a real offscreen
// window the size the game opens with and read back pixel by pixel.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kiln/config.h"
#include "screens.h"
#include "ui_test_window.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

bool screen_colour(const ui_test::Rgb& p) { return p.r == 22 && p.g == 26 && p.b == 52; }

}  // namespace

// The built-in default is widescreen: the window opens 16:9 with the enlarged bottom screen on
// the side that wide_side leaves free; stacked screens follow window_scale.
TEST(GameScreens, TheWindowOpensInTheChosenLayout) {
    struct Case {
        const char* ini;  // over the built-in defaults
        int width, height;
        // points of the window (fractions) that a screen covers, and that none does
        float on_x, on_y, off_x, off_y;
    } cases[] = {
        {"", 1024, 576, 0.6f, 0.9f, 0.1f, 0.9f},                             // big screen on the right
        {"[video]\nwide_side = RIGHT\n", 1024, 576, 0.4f, 0.9f, 0.9f, 0.9f},  // ...on the left
        {"[video]\nwide_layout = false\nwindow_scale = 2\n", 512, 768, 0.5f, 0.9f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        kiln::Config config;
        kiln::config_load("", config);
        if (*c.ini) {
            kiln::Config file;
            const std::string path = std::string(VK3_BINARY_DIR) + "/game_screens.ini";
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(c.ini, f);
            std::fclose(f);
            kiln::config_load(path, config);
            std::remove(path.c_str());
        }
        const kiln::game::Screens screens = kiln::game::screens_for(config);
        int w = 0, h = 0;
        kiln::game::window_size_for(screens, config, 1.0f, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);

        ui_test::Window window(w, h);
        kiln::game::present_screens(window.renderer, screens);
        kiln::game::draw_screens(window.renderer, screens);
        SDL_SetRenderLogicalPresentation(window.renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
        EXPECT_TRUE(screen_colour(window.pixel(int(c.on_x * w), int(c.on_y * h))));
        EXPECT_FALSE(screen_colour(window.pixel(int(c.off_x * w), int(c.off_y * h))));
        // the top screen stands in the top corner of its column in both layouts
        const int top_x = int(screens.top.x + screens.top.w / 2) * w / screens.width;
        EXPECT_TRUE(screen_colour(window.pixel(top_x, h / 8)));
    }
}
