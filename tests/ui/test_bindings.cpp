// Binding values, the binding tables and the capture, driven with real SDL events in an
// offscreen window through the settings panel.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../ui/bindings_table.h"
#include "kiln/language.h"
#include "kiln/ui/bindings.h"
#include "panel_driver.h"
#include "virtual_pad.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

SDL_Event key_down(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = key;
    e.key.down = true;
    e.key.repeat = repeat;
    return e;
}

SDL_Event pad_button(int button) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = Uint8(button);
    e.gbutton.down = true;
    return e;
}

SDL_Event pad_axis(int axis, int value) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = Uint8(axis);
    e.gaxis.value = Sint16(value);
    return e;
}

// Leaves no capture running for the next test, whatever fails.
struct EndCapture {
    ~EndCapture() {
        while (kiln::ui::capturing()) kiln::ui::capture_event(key_down(SDLK_ESCAPE));
    }
};

// The Controls page with its hoverable items found: 0 the Keyboard view button, then the rows.
struct Controls {
    panel_test::Panel p;
    std::vector<panel_test::Item> items;

    Controls() {
        kiln::set_language(kiln::Language::en);
        p.open_page(2);
        items = p.items(p.page_x(), 0, 400);
        p.click(p.page_x(), items[0].y);  // the view lasts for the process
    }
    ~Controls() {
        while (kiln::ui::capturing()) kiln::ui::capture_event(key_down(SDLK_ESCAPE));
        p.frame();
        kiln::set_language(kiln::Language::en);
    }
    // Row 0 is A, 1 is B.
    void capture(int row) {
        ASSERT_GT(items.size(), size_t(row + 1));
        p.click(p.page_x(), items[row + 1].y);
        ASSERT_TRUE(kiln::ui::capturing());
    }
    void controller_view() { p.click(p.page_x() + 7 * 18 + 10, items[0].y); }
    // Clicks the dialog's item i (0 the checkbox, 1 "Remove all"); x_shift reaches "Cancel".
    void dialog_item(int i, float x_shift = 0) {
        ImGuiWindow* dialog = ImGui::FindWindowByName("Capturar");
        ASSERT_NE(dialog, nullptr);
        float x = dialog->Pos.x + 24;
        std::vector<panel_test::Item> found = p.items(x, dialog->Pos.y, dialog->Pos.y + dialog->Size.y);
        ASSERT_GT(found.size(), size_t(i));
        p.click(x + x_shift, found[i].y);
    }
};

TEST(Bindings, SplitAndPrettyList) {
    struct Case {
        const char* value;
        std::vector<std::string> names;
        const char* pretty;
    } cases[] = {
        {" a ,, b\t,", {"a", "b"}, "a  /  b"},
        {"Right Shift, Backspace", {"Right Shift", "Backspace"}, "Right Shift  /  Backspace"},
        {"", {}, ""},
        {" ,\t, ", {}, ""},
        {"righttrigger", {"righttrigger"}, "righttrigger"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kiln::ui::split(c.value), c.names) << c.value;
        EXPECT_EQ(kiln::ui::pretty_list(c.value), c.pretty) << c.value;
    }
}

TEST(Bindings, KeyCaptureReplacesOrAddsAndSavesAtOnce) {
    Controls c;
    c.p.config.set("keyboard", "A", "X, Z");
    std::string text = c.p.frame();
    EXPECT_TRUE(has(text, "X  /  Z")) << text;

    c.capture(0);
    text = c.p.frame();
    EXPECT_TRUE(has(text, "Keyboard  \xC2\xB7  A")) << text;
    EXPECT_TRUE(has(text, "Press a key"));
    EXPECT_TRUE(has(text, "Current: X  /  Z"));
    c.p.frame();
    // Gamepad inputs, key repeats, keys SDL cannot name and the comma key, whose name "," the
    // comma-separated value cannot hold, leave a keyboard capture running.
    for (const SDL_Event& e : {pad_button(0), pad_axis(SDL_GAMEPAD_AXIS_LEFTX, 32767), key_down(SDLK_Q, true),
                               key_down(SDLK_UNKNOWN), key_down(SDLK_COMMA)})
        kiln::ui::capture_event(e);
    EXPECT_TRUE(kiln::ui::capturing());
    EXPECT_EQ(c.p.config.get("keyboard", "A"), "X, Z");
    EXPECT_EQ(c.p.config.get("gamepad", "A"), "east");
    kiln::ui::capture_event(key_down(SDLK_Q));
    EXPECT_FALSE(kiln::ui::capturing());
    EXPECT_EQ(c.p.config.get("keyboard", "A"), "Q");
    EXPECT_TRUE(has(c.p.file(), "\nA = Q\n")) << c.p.file();
    c.p.frame();  // the dialog closes in the frame after the capture ends
    EXPECT_FALSE(has(c.p.frame(), "Press a key"));

    // Ticking "Keep the current ones" adds the new name after a comma and a space.
    c.capture(0);
    c.p.frame();
    c.dialog_item(0);
    kiln::ui::capture_event(key_down(SDLK_W));
    EXPECT_EQ(c.p.config.get("keyboard", "A"), "Q, W");

    // A name already there in another case leaves the value alone, yet the file is written.
    c.p.config.set("keyboard", "B", "q");
    c.capture(1);
    c.p.frame();
    c.dialog_item(0);
    std::filesystem::remove(c.p.path);
    kiln::ui::capture_event(key_down(SDLK_Q));
    EXPECT_EQ(c.p.config.get("keyboard", "B"), "q");
    EXPECT_TRUE(has(c.p.file(), "\nB = q\n"));

    // The next capture starts with the box unticked again.
    c.capture(1);
    c.p.frame();
    kiln::ui::capture_event(key_down(SDLK_S));
    EXPECT_EQ(c.p.config.get("keyboard", "B"), "S");

    // A file that cannot be written keeps the binding in the store and says so.
    std::filesystem::remove(c.p.path);
    std::filesystem::create_directories(c.p.path + "/x");
    c.capture(1);
    c.p.frame();
    kiln::ui::capture_event(key_down(SDLK_D));
    EXPECT_EQ(c.p.config.get("keyboard", "B"), "D");
    EXPECT_TRUE(has(c.p.frame(), "Could not write tkvp.ini."));
}

TEST(Bindings, GamepadInputsNamedAsStored) {
    Controls c;
    c.controller_view();
    EXPECT_TRUE(has(c.p.frame(), "dpup  /  lefty-"));
    struct Case {
        std::vector<SDL_Event> events;  // sent in order to a gamepad capture of A
        const char* stored;             // the value of gamepad A afterwards
        bool still_capturing;
    } cases[] = {
        {{pad_button(0)}, "south", false},
        {{pad_button(3)}, "north", false},
        {{pad_button(SDL_GAMEPAD_BUTTON_BACK)}, "back", false},
        {{pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP)}, "dpup", false},
        {{pad_axis(SDL_GAMEPAD_AXIS_LEFTX, 20000)}, "old", true},
        {{pad_axis(SDL_GAMEPAD_AXIS_LEFTX, -20000)}, "old", true},
        {{pad_axis(SDL_GAMEPAD_AXIS_LEFTX, 20001)}, "leftx+", false},
        {{pad_axis(SDL_GAMEPAD_AXIS_LEFTY, -32768)}, "lefty-", false},
        {{pad_axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767)}, "righttrigger", false},
        {{pad_axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 20001)}, "lefttrigger", false},
        // Keys are ignored in a gamepad capture, except Escape, which cancels.
        {{key_down(SDLK_Q)}, "old", true},
        {{key_down(SDLK_Q), key_down(SDLK_ESCAPE, true)}, "old", true},
        {{key_down(SDLK_Q), key_down(SDLK_ESCAPE)}, "old", false},
        // An input SDL cannot name is ignored and the capture goes on.
        {{pad_button(SDL_GAMEPAD_BUTTON_COUNT + 3)}, "old", true},
    };
    for (const Case& k : cases) {
        c.p.config.set("gamepad", "A", "old");
        c.capture(0);
        std::string text = c.p.frame();
        ASSERT_TRUE(has(text, "Controller  \xC2\xB7  A")) << text;
        ASSERT_TRUE(has(text, "Press a button or move an axis"));
        for (const SDL_Event& e : k.events) kiln::ui::capture_event(e);
        EXPECT_EQ(c.p.config.get("gamepad", "A"), k.stored) << k.stored;
        EXPECT_EQ(c.p.config.get("keyboard", "A"), "X");
        EXPECT_EQ(kiln::ui::capturing(), k.still_capturing) << k.stored;
        while (kiln::ui::capturing()) kiln::ui::capture_event(key_down(SDLK_ESCAPE));
        c.p.frame();
    }
    // Events go nowhere while nothing is being captured.
    kiln::ui::capture_event(pad_button(1));
    EXPECT_EQ(c.p.config.get("gamepad", "A"), "old");
}

TEST(Bindings, TooltipDescribesFacePositionsInTheControllerViewOnly) {
    Controls c;
    c.p.config.set("gamepad", "A", "South, back");
    c.p.config.set("keyboard", "A", "south");
    auto hover = [&] {
        c.p.mouse(c.p.page_x(), c.items[1].y, -1);
        c.p.frame();
        return c.p.frame();
    };
    std::string text = hover();
    EXPECT_TRUE(has(text, "Click to change")) << text;
    EXPECT_FALSE(has(text, "bottom button"));

    c.controller_view();
    text = hover();
    EXPECT_TRUE(has(text, "South: bottom button (A on Xbox, B on Nintendo)\n\nClick to change")) << text;
    EXPECT_FALSE(has(text, "back:"));

    kiln::set_language(kiln::Language::pt);
    text = hover();
    EXPECT_TRUE(has(text, "South: botão de baixo (A no Xbox, B no Nintendo)\n\nClique para trocar")) << text;
}

TEST(Bindings, ShortcutsTableBindsLowerCaseKeys) {
    kiln::set_language(kiln::Language::en);
    panel_test::Panel p(600, 1800);
    p.open_page(3);
    EndCapture end;
    std::vector<float> rows;
    auto scan = [&] {
        std::vector<panel_test::Item> items = p.items(p.page_x(), 0, 1790);
        rows.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!has(items[i].text, "Click to change")) continue;
            if (rows.empty() && i > 0) rows.push_back(items[i - 1].y);  // the Keyboard view button
            rows.push_back(items[i].y);
        }
    };
    scan();
    ASSERT_FALSE(rows.empty());
    p.click(p.page_x(), rows[0]);
    scan();
    ASSERT_EQ(rows.size(), 15u);
    rows.erase(rows.begin());
    std::string text = p.frame();
    EXPECT_TRUE(has(text, "| Fast-forward (hold)\n    [ Tab ]")) << text;
    EXPECT_TRUE(has(text, "| Pause\n"));

    p.click(p.page_x(), rows[1]);
    ASSERT_TRUE(kiln::ui::capturing());
    EXPECT_TRUE(has(p.frame(), "Keyboard  \xC2\xB7  Fast-forward (hold)"));
    kiln::ui::capture_event(key_down(SDLK_F));
    EXPECT_EQ(p.config.get("keyboard", "fast_forward"), "F");
    EXPECT_TRUE(has(p.file(), "\nfast_forward = F\n")) << p.file();
    p.frame();
}

TEST(Bindings, RemoveAllAndCancel) {
    Controls c;
    c.capture(0);
    c.p.frame();
    c.dialog_item(1);  // Remove all
    EXPECT_FALSE(kiln::ui::capturing());
    EXPECT_EQ(c.p.config.get("keyboard", "A"), "");
    EXPECT_TRUE(has(c.p.file(), "\nA = \n") || has(c.p.file(), "\nA =\n")) << c.p.file();
    EXPECT_TRUE(has(c.p.frame(), "(none)"));

    c.capture(1);
    c.p.frame();
    c.dialog_item(1, 160);  // Cancel (Esc), beside Remove all
    EXPECT_FALSE(kiln::ui::capturing());
    EXPECT_EQ(c.p.config.get("keyboard", "B"), "Z");
    c.p.frame();
    EXPECT_FALSE(has(c.p.frame(), "Press a key"));

    kiln::set_language(kiln::Language::pt);
    c.capture(0);
    std::string text = c.p.frame();
    EXPECT_TRUE(has(text, "Teclado  \xC2\xB7  A")) << text;
    EXPECT_TRUE(has(text, "Aperte uma tecla"));
    EXPECT_TRUE(has(text, "Atual: (nenhuma)"));
    EXPECT_TRUE(has(text, "Manter as atuais e adicionar esta"));
    EXPECT_TRUE(has(text, "Remover todas"));
    EXPECT_TRUE(has(text, "Cancelar (Esc)"));
}

// A virtual gamepad, read by ImGui's platform backend each frame as a real one would be; the
// host routes its events the way the launcher's loop does.
struct Pad {
    struct Subsystem {  // up before the pad, down after it
        Subsystem() {
            if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) ADD_FAILURE() << SDL_GetError();
        }
        ~Subsystem() { SDL_QuitSubSystem(SDL_INIT_GAMEPAD); }
    } subsystem;
    ui_test::VirtualPad pad;

    Pad() { pump(); }
    static void pump() {
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            bool taken = e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
                         e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
            if (kiln::ui::capturing() && taken)
                kiln::ui::capture_event(e);
            else
                kiln::ui::process_event(e);
        }
    }
    void button(SDL_GamepadButton b, bool down) {
        pad.set(b, down);
        pump();
    }
};

// The press that a capture takes never reaches ImGui, though the backend reads the pad by
// itself: not in the frames while it is held (where it would press the dialog's focused item or
// the binding behind it), and gamepad navigation comes back once it is released.
TEST(Bindings, ACapturedPadPressNeverReachesImGui) {
    Controls c;
    EndCapture end;
    c.controller_view();
    Pad pad;
    c.p.frame();
    ASSERT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad) << "the backend did not open the pad";

    c.capture(0);
    c.p.frame();
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(c.p.config.get("gamepad", "A"), "south");
    EXPECT_FALSE(kiln::ui::capturing());
    for (int i = 0; i < 4; ++i) {
        c.p.frame();
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_GamepadFaceDown)) << "frame " << i;
        EXPECT_FALSE(kiln::ui::capturing()) << "the press started another capture";
    }
    EXPECT_EQ(c.p.config.get("gamepad", "A"), "south");

    // Released, the pad navigates again.
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    c.p.frame();
    c.p.frame();
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    c.p.frame();
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_GamepadDpadDown));
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
    c.p.frame();
}

// A capture whose dialog is no longer drawn (its page was left) takes nothing more.
TEST(Bindings, ACaptureEndsWithItsDialog) {
    Controls c;
    c.capture(0);
    c.p.frame();
    ASSERT_TRUE(kiln::ui::capturing());
    c.p.window.frame([] { ImGui::TextUnformatted("another page"); });
    EXPECT_FALSE(kiln::ui::capturing());
    kiln::ui::capture_event(key_down(SDLK_K));
    EXPECT_EQ(c.p.config.get("keyboard", "A"), "X");
}

}  // namespace
