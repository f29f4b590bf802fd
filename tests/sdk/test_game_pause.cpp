// The game's pause menu in a real offscreen window, each event routed as the game routes it:
// Escape and the gamepad's east button against what the menu has open, and a savestate slot
// that does not load.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/registry.h"
#include "kiln/ui.h"
#include "kiln/ui/pause_menu.h"
#include "kiln/ui/settings_panel.h"
#include "pause.h"
#include "remove_tree.h"
#include "test_support.h"
#include "ui_test_window.h"
#include "virtual_pad.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// The runtime's dispatch needs a registry; these tests call no guest function.
const kiln::ModuleEntry kiln::kRecompModules[] = {{"main", 0x02000000u, 0, nullptr, 0, nullptr, 0}};
const uint32_t kiln::kRecompModuleCount = 1;

namespace fs = std::filesystem;

namespace {

ImGuiID id_of(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }

// A child window of the menu ("nav" or "page"), null when not drawn.
ImGuiWindow* child(const char* name) {
    const std::string prefix = std::string("pause/") + name + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string(w->Name).rfind(prefix, 0) == 0) return w;
    return nullptr;
}

bool popup_open() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

struct Game {
    ui_test::Window window{1280, 720};
    fs::path dir = test_support::make_temp_folder("game-pause");
    std::string base = test_support::utf8(dir) + "/";
    kiln::Config config;
    kiln::ui::SettingsOptions options;
    kiln::game::Pause pause;
    std::string output = "before\n";
    bool loaded = false;

    Game() {
        SDL_InitSubSystem(SDL_INIT_GAMEPAD);
        kiln::config_load("", config);
        options.in_game = true;
        kiln::game::show_pause(pause, base);
    }
    ~Game() { test_support::remove_tree(dir); }

    // One turn of the game's loop: its events as it routes them, then the menu and the notice.
    void turn() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_EVENT_GAMEPAD_ADDED) SDL_OpenGamepad(e.gdevice.which);
            kiln::ui::process_event(e);
            kiln::game::pause_key(pause, config, e, base);
        }
        kiln::ui::begin_frame();
        if (pause.shown) {
            const std::vector<bool> loadable(pause.slots.size(), true);
            int slot = 0;
            if (kiln::ui::pause_menu(config, base + "tkvp.ini", options, pause.slots, loadable, slot) ==
                kiln::ui::kPauseLoad)
                loaded = kiln::game::pause_load(pause, base, slot, output);
        }
        kiln::game::draw_pause_notice(pause);
        SDL_SetRenderDrawColor(window.renderer, 0, 0, 0, 255);
        SDL_RenderClear(window.renderer);
        kiln::ui::end_frame(window.renderer);
    }
    void turns(int n) {
        for (int i = 0; i < n; ++i) turn();
    }
    void escape() {
        for (bool down : {true, false}) {
            SDL_Event e = ui_test::key_event(SDL_GetWindowID(window.window), SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, down);
            SDL_PushEvent(&e);
            turn();
        }
    }
    // Presses an item the way keyboard or gamepad activation does.
    void press(ImGuiID id) {
        ImGui::ActivateItemByID(id);
        turns(2);
    }
    // Pixels of the notice's dark red box.
    int notice_pixels() {
        SDL_Surface* read = SDL_RenderReadPixels(window.renderer, nullptr);
        SDL_Surface* rgba = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32) : nullptr;
        SDL_DestroySurface(read);
        if (!rgba) return -1;
        int n = 0;
        for (int y = 0; y < rgba->h; ++y)
            for (int x = 0; x < rgba->w; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
                n += std::abs(p[0] - 112) < 12 && p[1] < 40 && p[2] < 40;
            }
        SDL_DestroySurface(rgba);
        return n;
    }
};

}  // namespace

// A drop-down list (Video, Layout) or a confirmation (Quit game) open in the menu: Escape, or the
// gamepad's east button, closes it and leaves the menu; the next Escape closes the menu.
TEST(GamePause, EscapeClosesOnlyWhatIsOpen) {
    Game g;
    ui_test::VirtualPad pad;
    struct Row {
        const char* what;
        bool gamepad;
        bool list;  // else the confirmation
    };
    const Row rows[] = {
        {"Escape on the Layout list", false, true},
        {"Escape on the Quit game confirmation", false, false},
        {"the east button on the Layout list", true, true},
        {"the east button on the Quit game confirmation", true, false},
    };
    g.turns(3);
    for (const Row& row : rows) {
        ASSERT_TRUE(g.pause.shown) << row.what;
        ImGuiWindow* page = child("page");
        ImGuiWindow* nav = child("nav");
        ASSERT_TRUE(page && nav) << row.what;
        g.press(row.list ? id_of(id_of(page->ID, "video"), "##layout") : id_of(nav->ID, "Quit game"));
        ASSERT_TRUE(popup_open()) << row.what << ": nothing opened";
        if (row.gamepad) {
            for (bool down : {true, false}) {
                pad.set(SDL_GAMEPAD_BUTTON_EAST, down);
                g.turns(2);
            }
        } else {
            g.escape();
        }
        g.turns(2);
        EXPECT_FALSE(popup_open()) << row.what;
        EXPECT_TRUE(g.pause.shown) << row.what << ": the menu closed";
        if (!row.gamepad) {
            g.escape();
            EXPECT_FALSE(g.pause.shown) << row.what << ": the next Escape leaves the menu open";
            g.escape();
            ASSERT_TRUE(g.pause.shown) << row.what;
            g.turns(2);
        }
    }
}

// A slot file cut to 1,000 bytes: Load leaves the program as it was and says so over the menu,
// in the player's language, as a failed save does.
TEST(GamePause, ASavestateThatDoesNotLoadSaysSo) {
    struct Row {
        kiln::Language language;
        const char* text;
    };
    const Row rows[] = {
        {kiln::Language::en, "The savestate could not be loaded. See logs/tkvp.log."},
        {kiln::Language::pt, "Não foi possível carregar o savestate. Veja logs/tkvp.log."},
    };
    for (const Row& row : rows) {
        kiln::set_language(row.language);
        Game g;
        fs::create_directories(g.dir / "savestates");
        std::ofstream(g.dir / "savestates/slot1.state", std::ios::binary) << std::string(1000, 'K');
        kiln::game::show_pause(g.pause, g.base);
        ASSERT_FALSE(g.pause.slots.at(0).empty()) << "the slot shows its time";
        g.turns(2);
        ImGuiWindow* nav = child("nav");
        ASSERT_NE(nav, nullptr);
        // the first host page, with or without an ID scope of its own
        g.press(id_of(nav->ID, "Savestates"));
        const int first = 0;
        g.press(id_of(ImHashData(&first, sizeof first, nav->ID), "Savestates"));
        ImGuiWindow* page = child("page");
        ASSERT_NE(page, nullptr);
        const int before = g.notice_pixels();
        g.press(id_of(ImHashData(&first, sizeof first, id_of(page->ID, "states")), row.language == kiln::Language::pt
                                                                                        ? "Carregar"
                                                                                        : "Load"));
        EXPECT_FALSE(g.loaded);
        EXPECT_EQ(g.output, "before\n");
        EXPECT_EQ(g.pause.notice, row.text);
        EXPECT_GT(g.notice_pixels(), before + 2000) << "the notice is not on the screen";
        EXPECT_TRUE(g.pause.shown);
    }
    kiln::set_language(kiln::Language::en);
}
