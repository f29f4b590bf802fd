// Building blocks of the settings pages drawn on a real offscreen window: the slider that saves
// on release, the one- and two-column tables, and the sheared note.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../ui/settings_blocks.h"
#include "settings_panel_fixture.h"

// Turns off AddressSanitizer's leak report for this binary; the sanitizer runtime calls this hook
// at start-up.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using settings_test::Fixture;

// Callers pass -1 for a move, 1 for a press and 0 for a release.
void mouse(Fixture& f, float x, float y, int button) {
    SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(f.window.window), x, y, button);
    kiln::ui::process_event(e);
}

}  // namespace

TEST(SettingsBlocks, ASliderWritesOnceWhenReleased) {
    Fixture f(640, 240);
    f.frame();  // the panel's store and file are those of its latest call
    ImRect slider;
    auto draw = [&] {
        return f.window.frame([&] {
            ImGui::BeginChild("box", ImVec2(560, 0));
            if (kiln::ui::begin_settings_table("t")) {
                kiln::ui::row("Volume", nullptr);
                // The label reads "vol 100%%" here but shows as "vol 100%" below, so it is
                // formatted printf-style, where %% gives one sign.
                kiln::ui::slider_setting("##volume", "audio", "volume", 0, 100,
                                         [](int v) { return "vol " + std::to_string(v) + "%%"; });
                // Refreshed each frame, while the slider is the last item drawn.
                slider = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                ImGui::EndTable();
            }
            ImGui::EndChild();
        });
    };
    EXPECT_NE(draw().find("vol 100%"), std::string::npos);
    float y = slider.GetCenter().y;
    // Hover one frame, then press a frame later, both 4 pixels inside the right end where the
    // stored 100 sits.
    mouse(f, slider.Max.x - 4, y, -1);
    draw();
    mouse(f, slider.Max.x - 4, y, 1);
    draw();
    // Drag left in 20-pixel steps, one frame each, until the centre is passed, then go to 2 pixels
    // inside the left end, which gives 0.
    for (float x = slider.Max.x - 4; x > slider.GetCenter().x; x -= 20) {
        mouse(f, x, y, -1);
        draw();
    }
    mouse(f, slider.Min.x + 2, y, -1);
    draw();
    std::string dragging = draw();  // the text is made before the slider takes the frame's move
    EXPECT_NE(dragging.find("vol 0%"), std::string::npos) << dragging;
    // The text already shows 0, but the change count, the file and the store stay untouched while
    // the button is held.
    EXPECT_EQ(f.changes, 0) << "dragging writes nothing";
    EXPECT_FALSE(settings_test::fs::exists(f.path));
    EXPECT_EQ(f.config.get("audio", "volume"), "100");

    // The release, with two frames after it, makes one write with the last value only, not one for
    // each step of the drag.
    mouse(f, slider.Min.x + 2, y, 0);
    draw();
    draw();
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.config.get("audio", "volume"), "0");
    EXPECT_NE(f.file().find("\nvolume = 0\n"), std::string::npos);
    EXPECT_NE(draw().find("vol 0%"), std::string::npos);
}

TEST(SettingsBlocks, NarrowTablesHaveOneColumn) {
    Fixture f(900, 240);
    f.frame();
    const float font = ImGui::GetFontSize();
    struct Case {
        float width;
        bool narrow;
    };
    // The limit is 22 font sizes: with an 18-pixel font, 394 is narrow and 398 is not; 600 and 200
    // lie well on either side.
    const Case cases[] = {{22 * font - 2, true}, {22 * font + 2, false}, {600, false}, {200, true}};
    for (const Case& c : cases) {
        // Both results start opposite to the expected ones, so a table that never begins fails the
        // checks.
        bool narrow = !c.narrow;
        int columns = 0;
        f.window.frame([&] {
            ImGui::BeginChild("box", ImVec2(c.width, 0));
            if (kiln::ui::begin_settings_table("t")) {
                narrow = kiln::ui::narrow();
                columns = ImGui::GetCurrentTable()->ColumnsCount;
                kiln::ui::row("Label", "hint");
                kiln::ui::checkbox_row("Check", nullptr, "launcher", "stay_closed");
                ImGui::EndTable();
            }
            ImGui::EndChild();
        });
        EXPECT_EQ(narrow, c.narrow) << c.width;
        EXPECT_EQ(columns, c.narrow ? 1 : 2) << c.width;
    }
}

TEST(SettingsBlocks, TheNoteIsShearedAroundItsBaseline) {
    Fixture f(640, 240);
    f.frame();
    int quads = 0, sheared = 0;
    f.window.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        int first = list->VtxBuffer.Size;
        kiln::ui::italic_note("Slanted words, on a line that wraps within the window's width. "
                              "Slanted words, on a line that wraps within the window's width.");
        // Glyph quads come as 4 vertices, top-left first and bottom-left last; a 15-pixel glyph
        // should have its top 3 pixels right of its bottom.
        for (int q = first; q + 4 <= list->VtxBuffer.Size; q += 4) {
            const ImDrawVert* v = &list->VtxBuffer[q];
            ++quads;
            // Top corners move right by a fifth of their height above the bottom ones.
            float expect = 0.2f * (v[3].pos.y - v[0].pos.y);
            if (std::abs((v[0].pos.x - v[3].pos.x) - expect) < 0.01f) ++sheared;
        }
    });
    // Two wrapped sentences give well over 20 glyphs, and each one must be slanted.
    EXPECT_GT(quads, 20);
    EXPECT_EQ(sheared, quads);
}
