// Keys, the gamepad and pop-ups on the launcher's window in this process: a real offscreen SDL
// window, events through SDL's queue and the loop's routing, ImGui's state checked. Each test
// starts a new ImGui context, so its first frame is the window's first showing.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "../ui/ui_test_window.h"
#include "../ui/virtual_pad.h"
#include "folder_lock.h"
#include "install_kit.h"
#include "kiln/language.h"
#include "kiln/ui.h"
#include "paths.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "shell_window_suite.h"
#include "stand_in.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const fs::path kBase = launcher::paths().base;

// Every waiting event through the loop's routing, then one frame.
void turn() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) launcher::route_event(e);
    launcher::draw_frame();
}

class HomeKeys : public ShellWindowSuite<640> {
protected:
    FolderLock lock_;
    void SetUp() override {
        put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
        launcher::settings_load();
        kiln::set_language(kiln::Language::en);
        // a ready installation: the first entry is Play
        put(kBase / "sdk/version.txt", "1.0\n");
        put(kBase / "sdk/toolchain.txt", "dir=tc\n");
        put(kBase / "tkvp.pak", "pak");
        put(kBase / "cache/modules/ok", "1.0\n");
        put(kBase / "tkvp.exe", "not run here", true);
        put(kBase / "cache/build.stamp", "1.0 tc\n");
        launcher::Shell& s = launcher::shell();
        kiln::ui::shutdown();  // the window shows for the first time
        kiln::ui::init(s.window, s.renderer, 1.0f);
        s.screen = launcher::kPageHome;
        s.play_menu = s.quit = s.hidden = s.focus_menu = false;
        s.home_since = 0;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void TearDown() override {
        for (const char* gone : {"sdk", "tkvp.pak", "cache", "tkvp.exe", "tkvp.exe.script", "check-args.txt", "saves",
                                 "achievements"})
            fs::remove_all(kBase / gone);
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) turn();
    }
    // A key pressed and released, a frame for each.
    static void key(SDL_Keycode k, SDL_Scancode code) {
        for (bool down : {true, false}) {
            SDL_Event e = ui_test::key_event(SDL_GetWindowID(launcher::shell().window), k, code, down);
            SDL_PushEvent(&e);
            turn();
        }
    }
    // From the first showing: Play, then New game.
    static void open_new_game() {
        frames(5);
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        frames(2);
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        frames(2);
    }
    // Text typed into the field that has the keyboard.
    static void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_EVENT_TEXT_INPUT;
        e.text.windowID = SDL_GetWindowID(launcher::shell().window);
        e.text.text = text;
        SDL_PushEvent(&e);
        turn();
    }
    // Turns of the loop as it runs them (nothing drawn while the window is hidden) until the
    // game's end has been routed; false after a minute.
    static bool until_the_game_ends() {
        launcher::Shell& s = launcher::shell();
        for (int i = 0; i < 600; ++i) {
            SDL_Event e;
            if (!SDL_WaitEventTimeout(&e, 100)) continue;
            launcher::route_event(e);
            if (e.type == s.game_exited_event) return true;
        }
        return false;
    }
    static void click(float x, float y) {
        for (int state : {-1, 1, 0}) {
            SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(launcher::shell().window), x, y, state);
            SDL_PushEvent(&e);
            turn();
        }
    }
    static bool popup_open() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }
    // The ImGui id of a home menu entry, as the main window gives it.
    static ImGuiID entry_id(const char* label) {
        ImGuiWindow* main = ImGui::FindWindowByName("main");
        return main ? main->GetID(label) : 0;
    }
    // Whether keyboard and gamepad focus is visibly on that entry.
    static bool focused_on(const char* label) {
        return GImGui->NavId == entry_id(label) && GImGui->NavCursorVisible;
    }
};

// A virtual gamepad; the loop opens it on its arrival.
struct Pad {
    ui_test::VirtualPad pad;
    void press(SDL_GamepadButton b) {
        for (bool down : {true, false}) {
            pad.set(b, down);
            turn();
        }
    }
};

}  // namespace

// The first Enter, Space or gamepad A after the window shows starts Play: it opens the play menu.
TEST_F(HomeKeys, TheFirstPressStartsPlay) {
    struct Row {
        const char* name;
        SDL_Keycode key;
        SDL_Scancode code;
    };
    const Row rows[] = {{"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN}, {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE}};
    for (const Row& row : rows) {
        SetUp();
        frames(5);
        EXPECT_TRUE(focused_on("Play###main")) << row.name;
        key(row.key, row.code);
        frames(2);
        EXPECT_TRUE(launcher::shell().play_menu) << row.name;
    }
    SetUp();
    Pad pad;
    frames(5);
    pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
    frames(2);
    EXPECT_TRUE(launcher::shell().play_menu) << "gamepad A";
}

// The first Down after the window shows goes from the Play the player sees focused to the next
// entry.
TEST_F(HomeKeys, TheFirstDownGoesFromPlayToMods) {
    frames(5);
    ASSERT_TRUE(focused_on("Play###main"));
    key(SDLK_DOWN, SDL_SCANCODE_DOWN);
    frames(2);
    EXPECT_TRUE(focused_on("Mods")) << "focus on " << GImGui->NavId;
}

// Escape from a page brings the focus back to the entry that opened it.
TEST_F(HomeKeys, BackFromAPageFocusesTheEntryThatOpenedIt) {
    struct Row {
        int downs;
        const char* entry;
        int page;
    };
    const Row rows[] = {{1, "Mods", launcher::kPageMods},
                        {3, "Gallery", launcher::kPageGallery},
                        {4, "Settings", launcher::kPageSettings}};
    for (const Row& row : rows) {
        SetUp();
        frames(5);
        for (int i = 0; i < row.downs; ++i) key(SDLK_DOWN, SDL_SCANCODE_DOWN);
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        frames(2);
        ASSERT_EQ(launcher::shell().screen, row.page) << row.entry;
        key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        frames(3);
        ASSERT_EQ(launcher::shell().screen, launcher::kPageHome) << row.entry;
        EXPECT_TRUE(focused_on(row.entry)) << row.entry;
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);  // and it opens the page again
        frames(2);
        EXPECT_EQ(launcher::shell().screen, row.page) << row.entry;
    }
}

// Escape on an open list closes the list and stays on the page; on the Restore defaults dialog
// it cancels the dialog and stays on the page. The next Escape goes back.
TEST_F(HomeKeys, EscapeClosesWhatIsOpenBeforeItLeavesThePage) {
    put(kBase / "achievements/achievements.json",
        R"({"achievements": [{"id": "first", "name": "First save", "condition": {"source": "save", "field": "saved"}}]})");
    put(kBase / "saves/abc-1.sav", std::string(512, '\xff'));
    put(kBase / "saves/xyz-1.sav", std::string(512, '\xff'));
    put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\n[video]\nlayout = vertical\n");
    launcher::settings_load();
    launcher::Shell& s = launcher::shell();
    struct Row {
        const char* what;
        int page;
        float x, y;  // what opens it
    };
    const Row rows[] = {
        {"the Layout list", launcher::kPageSettings, 780, 155},
        {"the Restore defaults dialog", launcher::kPageSettings, 300, 611},
        {"the save list", launcher::kPageAchievements, 200, 134},
    };
    for (const Row& row : rows) {
        s.screen = row.page;
        frames(3);
        click(row.x, row.y);
        frames(2);
        ASSERT_TRUE(popup_open()) << row.what;
        key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        frames(2);
        EXPECT_FALSE(popup_open()) << row.what;
        EXPECT_EQ(s.screen, row.page) << row.what << ": Escape left the page";
        key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(s.screen, launcher::kPageHome) << row.what;
    }
    EXPECT_NE(slurp(kBase / "tkvp.ini").find("layout = vertical"), std::string::npos) << "nothing was restored";
}

// After the game the window shows again as at its first start: the entry that started it, Play,
// has the focus, so the first Enter or gamepad A opens the play menu.
TEST_F(HomeKeys, AfterTheGamePlayHasTheFocusAgain) {
    for (bool gamepad : {false, true}) {
        SetUp();
        install_stand_in_game(kBase / "tkvp.exe");
        Pad pad;
        launcher::Shell& s = launcher::shell();
        open_new_game();
        ASSERT_TRUE(popup_open()) << gamepad;
        type("road");
        put(kBase / "hold", "");  // the game runs until it goes
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);  // Start
        EXPECT_TRUE(s.hidden) << "the game did not start";
        fs::remove(kBase / "hold");
        ASSERT_TRUE(until_the_game_ends());
        ASSERT_FALSE(s.hidden);
        frames(5);
        EXPECT_FALSE(s.play_menu);
        EXPECT_TRUE(focused_on("Play###main")) << (gamepad ? "gamepad" : "keyboard") << ": focus on " << GImGui->NavId;
        if (gamepad)
            pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
        else
            key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        frames(2);
        EXPECT_TRUE(s.play_menu) << (gamepad ? "gamepad A" : "Enter") << " after the game did nothing";
    }
}

// The New game pop-up closes on Escape or the gamepad's east button, as the other dialogs do,
// and leaves the play menu open.
TEST_F(HomeKeys, EscapeClosesTheNewGamePopUp) {
    for (bool gamepad : {false, true}) {
        SetUp();
        Pad pad;
        launcher::Shell& s = launcher::shell();
        open_new_game();
        ASSERT_TRUE(popup_open()) << gamepad;
        if (gamepad)
            pad.press(SDL_GAMEPAD_BUTTON_EAST);
        else
            key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        frames(2);
        EXPECT_FALSE(popup_open()) << (gamepad ? "the east button" : "Escape");
        EXPECT_TRUE(s.play_menu) << (gamepad ? "the east button" : "Escape") << " also closed the play menu";
        EXPECT_FALSE(s.hidden);
    }
}

namespace {

// Rows of the saved frame where the gold bar of a highlighted menu entry stands: the entries'
// left edge, left of the titles' gold line. One y per highlighted entry.
std::vector<int> highlighted_entries(const fs::path& bmp) {
    std::vector<int> starts;
    SDL_Surface* frame = SDL_LoadBMP(bmp.string().c_str());
    if (!frame) return starts;
    SDL_Surface* rgba = SDL_ConvertSurface(frame, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(frame);
    bool in = false;
    for (int y = 0; y < rgba->h; ++y) {
        bool gold = false;
        for (int x = 0; x < 30; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
            gold = gold || (p[0] == 255 && p[1] == 210 && p[2] == 31);
        }
        if (gold && !in) starts.push_back(y);
        in = gold;
    }
    SDL_DestroySurface(rgba);
    return starts;
}

std::vector<int> shot_entries() {
    launcher::Shell& s = launcher::shell();
    const fs::path bmp = kBase / "entries.bmp";
    s.shot = bmp.string();
    s.shot_frames = 59;
    turn();
    s.quit = false;
    s.shot.clear();
    return highlighted_entries(bmp);
}

void move_mouse(float x, float y) {
    SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(launcher::shell().window), x, y, -1);
    SDL_PushEvent(&e);
    turn();
}

}  // namespace

// Keys and the mouse never make two entries look chosen: the mouse moving onto an entry takes
// over from the keyboard's focus, and keys go on from the entry under it.
TEST_F(HomeKeys, OneEntryLooksChosenAtATime) {
    frames(5);
    std::vector<int> shown = shot_entries();
    ASSERT_EQ(shown.size(), 1u) << "Play, focused at the first showing";
    const int play = shown[0];
    key(SDLK_DOWN, SDL_SCANCODE_DOWN);
    shown = shot_entries();
    ASSERT_EQ(shown.size(), 1u);
    const int step = shown[0] - play;  // one entry
    ASSERT_GT(step, 20);
    key(SDLK_UP, SDL_SCANCODE_UP);

    // the mouse onto the fourth entry while the keys' focus shows on Play
    const float y = float(play + 3 * step + step / 2);
    move_mouse(200, y);
    move_mouse(201, y);
    shown = shot_entries();
    ASSERT_EQ(shown.size(), 1u) << "keys' focus and the mouse each highlight an entry";
    EXPECT_NEAR(shown[0], play + 3 * step, step / 2);

    key(SDLK_DOWN, SDL_SCANCODE_DOWN);  // the mouse rests where it was
    shown = shot_entries();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0], play + 4 * step, step / 2) << "down from the entry under the mouse";
}

// The New game pop-up keeps its usual spacing: the name field stands apart from "Save name:".
TEST_F(HomeKeys, TheNewGameFieldStandsApartFromItsLabel) {
    open_new_game();
    ImGuiWindow* popup = ImGui::FindWindowByName("New game###new_game");
    ASSERT_TRUE(popup && popup->Active);
    ASSERT_EQ(GImGui->NavWindow, popup) << "the field has the keyboard";
    const ImRect field = ImGui::WindowRectRelToAbs(popup, popup->NavRectRel[0]);
    const float label_bottom = popup->DC.CursorStartPos.y + ImGui::GetTextLineHeight();
    EXPECT_GE(field.Min.y - label_bottom, ImGui::GetStyle().ItemSpacing.y - 0.5f);
}

// A window smaller than its minimum (a window manager that ignores it) shows the home page laid
// out at the minimum, scrolled, instead of entries over the titles.
TEST_F(HomeKeys, BelowTheMinimumThePageKeepsItsLayout) {
    launcher::Shell& s = launcher::shell();
    auto play_rect = [] {
        ImGuiWindow* w = GImGui->NavWindow;
        if (!w) return ImRect();
        ImRect r = ImGui::WindowRectRelToAbs(w, w->NavRectRel[0]);
        r.Translate(ImVec2(-w->Pos.x, -w->Pos.y));
        return r;
    };
    SDL_SetWindowSize(s.window, 860, 600);
    frames(5);
    ASSERT_TRUE(focused_on("Play###main"));
    const ImRect at_minimum = play_rect();

    s.least_width = 860;
    s.least_height = 600;
    SDL_SetWindowSize(s.window, 700, 480);
    kiln::ui::shutdown();  // a first showing again: Play takes the focus
    kiln::ui::init(s.window, s.renderer, 1.0f);
    frames(5);
    const ImRect small = play_rect();
    s.least_width = s.least_height = 0;
    SDL_SetWindowSize(s.window, 1040, 640);
    frames(2);
    EXPECT_NEAR(small.Min.y, at_minimum.Min.y, 1.0f);
    EXPECT_NEAR(small.Min.x, at_minimum.Min.x, 1.0f);
    EXPECT_GT(at_minimum.Min.y, 600 / 3) << "Play below the titles";
}
