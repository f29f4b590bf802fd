// The pause menu on a real offscreen window: its buttons are pressed the way keyboard or gamepad
// activation presses them, by item id, and the results are read back frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/ui/pause_menu.h"
#include "kiln/ui/settings_panel.h"
#include "ui_test_window.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

namespace fs = std::filesystem;

ImGuiID id_of(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
ImGuiID id_of(ImGuiID seed, int n) { return ImHashData(&n, sizeof n, seed); }

// A child window of the menu ("nav" or "page"), null when not drawn.
ImGuiWindow* child(const char* name) {
    const std::string prefix = std::string("pause/") + name + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string(w->Name).rfind(prefix, 0) == 0) return w;
    return nullptr;
}

struct Menu {
    ui_test::Window window;
    kiln::Config config;
    std::string path;
    kiln::ui::SettingsOptions options;
    std::vector<std::string> texts;
    std::vector<bool> loadable;
    int slot = -1;
    std::string text;  // what the last frame drew

    Menu(int w, int h) : window(w, h) {
        fs::path dir = fs::path(VK3_BINARY_DIR) / "ui_pause_tests";
        fs::create_directories(dir);
        path = (dir / "tkvp.ini").string();
        kiln::config_load("", config);
        options.in_game = true;
    }

    int frame() {
        kiln::ui::begin_frame();
        ImGui::LogToBuffer();
        int result = kiln::ui::pause_menu(config, path, options, texts, loadable, slot);
        text = ui_test::Window::logged();
        SDL_RenderClear(window.renderer);
        kiln::ui::end_frame(window.renderer);
        return result;
    }
    // Presses an item in the next frame; that frame's result.
    int press(ImGuiID id) {
        ImGui::ActivateItemByID(id);
        return frame();
    }
    // A real mouse click at a point: move, press, release; the result of the release frame.
    // hovered gets the item under the mouse (also set for a disabled item).
    int click(ImVec2 at, ImGuiID& hovered) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        hovered = ImGui::GetCurrentContext()->HoveredId;
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        int down = frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        int up = frame();
        return down ? down : up;
    }
    // Screen rectangle of the item pressed last (a press moves the keyboard focus there).
    static ImRect focused_rect() {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.NavWindow ? ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]) : ImRect();
    }
    // The confirming button of the open dialog titled `ok` (id `popup`).
    ImGuiID dialog_button(const char* ok, const char* popup) {
        ImGuiWindow* w = ImGui::FindWindowByName((std::string(ok) + "###" + popup).c_str());
        return w && w->Active ? id_of(w->ID, ok) : 0;
    }
    ImGuiID slot_button(int index, const char* label) {
        ImGuiWindow* page = child("page");
        if (!page) return 0;
        return id_of(id_of(id_of(page->ID, "states"), index), label);
    }
    void show_savestates() {
        frame();
        ImGuiWindow* nav = child("nav");
        ASSERT_NE(nav, nullptr);
        // The first host page, with or without an ID scope of its own.
        press(id_of(nav->ID, "Savestates"));
        if (text.find("The game exactly as it is now") == std::string::npos) press(id_of(id_of(nav->ID, 0), "Savestates"));
        frame();
        ASSERT_NE(text.find("The game exactly as it is now"), std::string::npos) << text;
    }
};

}  // namespace

TEST(PauseMenu, FontScaleAndSizeFollowTheScreen) {
    struct Case {
        int width, height;
        float scale;
    };
    const Case cases[] = {{640, 480, 1.0f}, {1920, 1440, 1440 * 0.75f / 36 / 18}, {800, 600, 1.0f}};
    for (const Case& c : cases) {
        Menu m(c.width, c.height);
        m.frame();
        EXPECT_NEAR(ImGui::GetStyle().FontScaleMain, c.scale, 1e-4) << c.height;
        ImGuiWindow* w = ImGui::FindWindowByName("pause");
        ASSERT_NE(w, nullptr);
        const float font = 18 * c.scale;
        // ImGui keeps whole pixels.
        EXPECT_NEAR(w->Size.x, std::min(64 * font, 0.92f * c.width), 1.0f);
        EXPECT_NEAR(w->Size.y, std::min(36 * font, 0.92f * c.height), 1.0f);
        EXPECT_NEAR(w->Pos.x + w->Size.x / 2, c.width / 2.0f, 1.0f);
        EXPECT_NEAR(w->Pos.y + w->Size.y / 2, c.height / 2.0f, 1.0f);
    }
}

TEST(PauseMenu, ResumeResetAndQuit) {
    Menu m(1280, 720);
    m.frame();
    EXPECT_NE(m.text.find("Paused"), std::string::npos) << m.text;
    ImGuiWindow* nav = child("nav");
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(m.press(id_of(nav->ID, "Resume")), kiln::ui::kPauseResume);
    EXPECT_EQ(m.frame(), kiln::ui::kPauseNothing);  // results are per frame

    struct Case {
        const char* button;
        const char* popup;
        const char* ok;
        const char* message;
        int result;
    };
    const Case cases[] = {
        {"Reset", "restart", "Reset", "Go back to the title screen? Progress since the last save will be lost.",
         kiln::ui::kPauseReset},
        {"Quit game", "quit", "Quit", "Close the game? Progress since the last save will be lost.",
         kiln::ui::kPauseQuit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.press(id_of(nav->ID, c.button)), kiln::ui::kPauseNothing) << c.button;
        m.frame();
        EXPECT_NE(m.text.find(c.message), std::string::npos) << m.text;
        ImGuiID ok = m.dialog_button(c.ok, c.popup);
        ASSERT_NE(ok, 0u) << c.button;
        EXPECT_EQ(m.press(ok), c.result) << c.button;
        m.frame();
        EXPECT_EQ(m.dialog_button(c.ok, c.popup), 0u) << "dialog stays open after " << c.button;
    }
}

// Escape on a confirmation is its Cancel: the dialog closes and nothing happens.
TEST(PauseMenu, EscapeCancelsTheConfirmations) {
    Menu m(1280, 720);
    m.frame();
    ImGuiWindow* nav = child("nav");
    ASSERT_NE(nav, nullptr);
    struct Case {
        const char* button;
        const char* popup;
        const char* ok;
    };
    const Case cases[] = {{"Quit game", "quit", "Quit"}, {"Reset", "restart", "Reset"}};
    for (const Case& c : cases) {
        m.press(id_of(nav->ID, c.button));
        m.frame();
        ASSERT_NE(m.dialog_button(c.ok, c.popup), 0u) << c.button;
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
        EXPECT_EQ(m.frame(), kiln::ui::kPauseNothing) << c.button;
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
        EXPECT_EQ(m.frame(), kiln::ui::kPauseNothing) << c.button;
        m.frame();
        EXPECT_EQ(m.dialog_button(c.ok, c.popup), 0u) << c.button << ": the dialog is still open";
        EXPECT_NE(m.text.find("Paused"), std::string::npos) << "the menu stays";
    }
}

TEST(PauseMenu, SavestateSlots) {
    Menu m(1280, 720);
    m.texts = {"", "Chapter 2, 01:10", "Chapter 3, 02:45"};
    m.loadable = {false, true, true};
    m.show_savestates();
    EXPECT_NE(m.text.find("Slot 1"), std::string::npos);
    EXPECT_NE(m.text.find("Empty"), std::string::npos);
    EXPECT_NE(m.text.find("Chapter 3, 02:45"), std::string::npos);
    EXPECT_NE(m.text.find("Each slot is a file in the savestates folder"), std::string::npos);

    // An empty slot saves at once.
    EXPECT_EQ(m.press(m.slot_button(0, "Save")), kiln::ui::kPauseSave);
    EXPECT_EQ(m.slot, 1);

    // A used slot asks first, and only "Replace" saves.
    m.slot = -1;
    EXPECT_EQ(m.press(m.slot_button(2, "Save")), kiln::ui::kPauseNothing);
    m.frame();
    EXPECT_NE(m.text.find("Replace the savestate in Slot 3?"), std::string::npos) << m.text;
    EXPECT_EQ(m.slot, -1);
    ImGuiID replace = m.dialog_button("Replace", "replace");
    ASSERT_NE(replace, 0u);
    EXPECT_EQ(m.press(replace), kiln::ui::kPauseSave);
    EXPECT_EQ(m.slot, 3);
    m.frame();

    // Load only where the game says a savestate can be loaded, clicked with the mouse: the Load
    // button sits right of Save, which the last press on that row located.
    auto click_load = [&](int index, int& result) {
        m.texts[index] = "";
        ASSERT_EQ(m.press(m.slot_button(index, "Save")), kiln::ui::kPauseSave);
        m.texts[index] = "in use";
        const ImRect save = Menu::focused_rect();
        ASSERT_GT(save.GetWidth(), 0.0f);
        const ImVec2 load(save.Max.x + ImGui::GetStyle().ItemSpacing.x + save.GetWidth() / 2, save.GetCenter().y);
        m.slot = -1;
        ImGuiID hovered = 0;
        result = m.click(load, hovered);
        EXPECT_EQ(hovered, m.slot_button(index, "Load")) << "the click missed the Load button";
    };
    int result = -1;
    click_load(0, result);
    EXPECT_EQ(result, kiln::ui::kPauseNothing);
    EXPECT_EQ(m.slot, -1);
    click_load(1, result);
    EXPECT_EQ(result, kiln::ui::kPauseLoad);
    EXPECT_EQ(m.slot, 2);

    // A short flag list leaves the rest unloadable instead of reading past it.
    m.loadable = {true};
    click_load(2, result);
    EXPECT_EQ(result, kiln::ui::kPauseNothing);
    click_load(0, result);
    EXPECT_EQ(result, kiln::ui::kPauseLoad);
    EXPECT_EQ(m.slot, 1);

    // No slots: title, subtitle and the closing text only.
    m.texts.clear();
    m.loadable.clear();
    m.frame();
    EXPECT_EQ(m.text.find("Slot"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("Savestates"), std::string::npos);
    EXPECT_NE(m.text.find("Each slot is a file"), std::string::npos);
}

// On a small game window the page is narrow: its subtitle and texts wrap inside it, none runs
// past its edge, in either language.
TEST(PauseMenu, TheSavestatesPageFitsASmallWindow) {
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        for (const ImVec2 size : {ImVec2(512, 768), ImVec2(640, 480)}) {
            kiln::set_language(kiln::Language::en);
            Menu m(int(size.x), int(size.y));
            m.texts = {"", "Chapter 2, 01:10"};
            m.loadable = {false, true};
            m.show_savestates();
            kiln::set_language(language);
            m.frame();
            m.frame();
            ImGuiWindow* page = child("page");
            ASSERT_NE(page, nullptr);
            EXPECT_LE(page->DC.CursorMaxPos.x, page->InnerClipRect.Max.x + 1)
                << size.x << "x" << size.y << " " << int(language) << "\n" << m.text;
        }
    }
    kiln::set_language(kiln::Language::en);
}

// The page's closing text is its last line: at the game's own window size the page shows it
// whole without scrolling (it has no bottom bar to keep a row for); on a smaller window it
// does at the end of its scroll. The game has five slots.
TEST(PauseMenu, TheSavestatesPageShowsItsLastLineWhole) {
    struct Case {
        int width, height;
        bool fits;
    } cases[] = {{1024, 576, true}, {640, 480, false}, {512, 768, false}};
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                         std::to_string(int(language)));
            kiln::set_language(kiln::Language::en);
            Menu m(c.width, c.height);
            m.texts.assign(5, "");
            m.loadable.assign(5, false);
            m.show_savestates();
            kiln::set_language(language);
            m.frame();
            m.frame();
            ImGuiWindow* page = child("page");
            ASSERT_NE(page, nullptr);
            if (c.fits) {
                EXPECT_EQ(page->ScrollMax.y, 0.0f);
            }
            ImGui::SetScrollY(page, page->ScrollMax.y);
            m.frame();
            page = child("page");
            ASSERT_NE(page, nullptr);
            EXPECT_LE(page->DC.CursorMaxPos.y, page->InnerClipRect.Max.y) << m.text;
        }
    }
    kiln::set_language(kiln::Language::en);
}

TEST(PauseMenu, PortugueseTexts) {
    kiln::set_language(kiln::Language::pt);
    {
        Menu m(1280, 720);
        m.texts = {""};
        m.loadable = {false};
        m.frame();
        m.frame();
        for (const char* t : {"Pausado", "Continuar", "Reiniciar", "Sair do jogo"})
            EXPECT_NE(m.text.find(t), std::string::npos) << t << "\n" << m.text;
    }
    kiln::set_language(kiln::Language::en);
}
