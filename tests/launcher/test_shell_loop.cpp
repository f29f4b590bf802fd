// The main loop in this process: a real offscreen SDL window, events through SDL's queue,
// the game a real program in the installation (this test program's folder).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../core/save_writer.h"
#include "../ui/ui_test_window.h"
#include "folder_lock.h"
#include "install_kit.h"
#include "loopback_server.h"
#include "kiln/language.h"
#include "kiln/ui.h"
#include "line_ends.h"
#include "mods_page_state.h"
#include "paths.h"
#include "settings_page.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "shell_window_suite.h"
#include "shell_window.h"
#include "stand_in.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const fs::path kBase = launcher::paths().base;

class ShellLoop : public ShellWindowSuite<1000> {
protected:
    FolderLock lock_;  // ctest runs these side by side; the installation folder is shared
    void SetUp() override {
        fs::remove_all(kBase / "drops");
        fs::create_directories(kBase / "drops");
        put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
        launcher::settings_load();
        launcher::Shell& s = launcher::shell();
        s.screen = launcher::kPageHome;
        s.quit = s.hidden = false;
        s.dropped.clear();
        SDL_ShowWindow(s.window);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    // Every waiting event through the loop's routing, then one frame.
    static void turn() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) launcher::route_event(e);
        if (!launcher::shell().hidden) launcher::draw_frame();
    }
    static void drop(const std::string& path) {
        SDL_Event e{};
        e.type = SDL_EVENT_DROP_FILE;
        e.drop.windowID = SDL_GetWindowID(launcher::shell().window);
        e.drop.data = path.c_str();  // lives until the turn below has routed it
        ASSERT_TRUE(SDL_PushEvent(&e));
    }
    // A key pressed and released; returns whether ImGui saw it held in between.
    static bool key(SDL_Keycode k, SDL_Scancode code, ImGuiKey as = ImGuiKey_None) {
        bool seen = false;
        for (bool down : {true, false}) {
            SDL_Event e = ui_test::key_event(SDL_GetWindowID(launcher::shell().window), k, code, down);
            SDL_PushEvent(&e);
            turn();
            if (down && as != ImGuiKey_None) seen = ImGui::IsKeyDown(as);
        }
        return seen;
    }
    // One more frame, saved through the screenshot hook; its pixels close to one colour.
    static int frame_pixels_near(int r, int g, int b) {
        launcher::Shell& s = launcher::shell();
        std::string path = (kBase / "frame.bmp").string();
        fs::remove(path);
        s.shot = path;
        s.shot_frames = 59;
        turn();
        EXPECT_TRUE(s.quit) << "the hook ends the loop";
        s.quit = false;
        s.shot.clear();
        SDL_Surface* frame = SDL_LoadBMP(path.c_str());
        if (!frame) return -1;
        SDL_Surface* rgba = SDL_ConvertSurface(frame, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(frame);
        int n = 0;
        for (int y = 0; y < rgba->h; ++y)
            for (int x = 0; x < rgba->w; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
                n += std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < 40;
            }
        SDL_DestroySurface(rgba);
        return n;
    }
    static void mouse(float x, float y, int button) {  // button -1: move only
        SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(launcher::shell().window), x, y, button);
        SDL_PushEvent(&e);
        turn();
    }
    static void click(float x, float y) {
        mouse(x, y, -1);
        mouse(x, y, 1);
        mouse(x, y, 0);
        mouse(1, 1, -1);
    }
    static void save_frame(const std::string& name) {
        launcher::Shell& s = launcher::shell();
        s.shot = (kBase / name).string();
        s.shot_frames = 59;
        turn();
        s.quit = false;
        s.shot.clear();
    }
    // Bright pixels (text) of the last saved frame inside a rectangle.
    static int ink(const std::string& name, int x0, int y0, int x1, int y1) {
        SDL_Surface* frame = SDL_LoadBMP((kBase / name).string().c_str());
        if (!frame) return -1;
        SDL_Surface* rgba = SDL_ConvertSurface(frame, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(frame);
        int n = 0;
        for (int y = y0; y < y1 && y < rgba->h; ++y)
            for (int x = x0; x < x1 && x < rgba->w; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
                n += p[0] + p[1] + p[2] > 450;
            }
        SDL_DestroySurface(rgba);
        return n;
    }
    static bool window_hidden() { return SDL_GetWindowFlags(launcher::shell().window) & SDL_WINDOW_HIDDEN; }
    // Turns of the loop until the game's end has been routed (a minute at most: wine starts a
    // program slowly on a busy machine).
    static bool wait_for_game_end(std::string& log) {
        launcher::Shell& s = launcher::shell();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            SDL_Event e;
            if (!SDL_WaitEventTimeout(&e, 100)) continue;
            launcher::route_event(e);
            if (e.type == s.game_exited_event) {
                log = slurp(kBase / "logs/launcher.log");
                std::erase(log, '\r');  // the log is a text file: CRLF on Windows
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(ShellLoop, DropsGoToThePageOfTheirKind) {
    put(kBase / "drops/pack.ZIP", "PK");
    fs::create_directories(kBase / "drops/looks-like.sav");
    put(kBase / "drops/slot1.sav", std::string(512, '\xff'));
    put(kBase / "drops/game.nds", "dump");
    struct Row {
        const char* name;
        int page;
    };
    const Row rows[] = {
        {"pack.ZIP", launcher::kPageMods},
        {"looks-like.sav", launcher::kPageMods},  // a folder is a mod whatever its name
        {"slot1.sav", launcher::kPageLoad},
        {"game.nds", launcher::kPageHome},
    };
    launcher::Shell& s = launcher::shell();
    for (const Row& row : rows) {
        s.screen = launcher::kPageAchievements;
        std::string path = (kBase / "drops" / row.name).string();
        drop(path);
        turn();
        EXPECT_EQ(s.screen, row.page) << row.name;
    }
    // the home frame took the dump and started the job on it, which refuses it
    launcher::job_stop_and_wait(s.job);
    EXPECT_TRUE(s.job.started);
    EXPECT_FALSE(s.job.ok);
    EXPECT_NE(s.job.error.find("not a known dump"), std::string::npos) << s.job.error;
    {
        std::lock_guard<std::mutex> lock(s.drop_mutex);
        EXPECT_TRUE(s.dropped.empty());
    }
    // the home page keeps showing the failure, in red
    EXPECT_GT(frame_pixels_near(255, 115, 102), 50);
}

TEST_F(ShellLoop, DumpDropsWhileTheJobRunsAreIgnoredAndTheLastOneWins) {
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageGallery;
    s.job.running = true;  // as the worker holds it while it works
    std::string first = (kBase / "drops/first.nds").string();
    drop(first);
    SDL_Event e;
    while (SDL_PollEvent(&e)) launcher::route_event(e);
    s.job.running = false;
    EXPECT_EQ(s.screen, launcher::kPageGallery);
    {
        std::lock_guard<std::mutex> lock(s.drop_mutex);
        EXPECT_TRUE(s.dropped.empty());
    }
    std::string a = (kBase / "drops/a.nds").string(), b = (kBase / "drops/b.nds").string();
    drop(a);
    drop(b);
    while (SDL_PollEvent(&e)) launcher::route_event(e);
    EXPECT_EQ(s.screen, launcher::kPageHome);
    std::lock_guard<std::mutex> lock(s.drop_mutex);
    EXPECT_EQ(s.dropped, b);
    s.dropped.clear();  // no job for this test
}

TEST_F(ShellLoop, EscapeLeavesAPageForHome) {
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageUpdates;
    turn();
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(s.screen, launcher::kPageHome);
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // home has no header
    EXPECT_EQ(s.screen, launcher::kPageHome);
    EXPECT_FALSE(s.quit);
}

// A mod's options opened from the Mods page: Back (Escape or "< Voltar") returns to Mods, and from
// there home; Settings opened from home still leads home.
TEST_F(ShellLoop, BackFromAModsOptionsReturnsToMods) {
    launcher::Shell& s = launcher::shell();
    kiln::set_language(kiln::Language::pt);
    s.screen = launcher::kPageMods;
    turn();
    launcher::mods::g_open_settings = true;  // the row's "Configurar" button
    turn();
    ASSERT_EQ(s.screen, launcher::kPageSettings);
    turn();
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(s.screen, launcher::kPageMods);
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(s.screen, launcher::kPageHome);
    s.screen = launcher::kPageSettings;
    turn();
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(s.screen, launcher::kPageHome);
    kiln::set_language(kiln::Language::en);
}

// The game: the stand-in, which changes the language in tkvp.ini, as the game may change settings.
TEST_F(ShellLoop, StartingTheGameAndItsEnd) {
    install_stand_in_game(kBase / "tkvp.exe");
    struct Row {
        bool close_on_play, stay_closed;
        bool hidden_while_running, quits;
    };
    const Row rows[] = {
        {true, false, true, false},
        {true, true, false, true},
        {false, true, false, false},
    };
    launcher::Shell& s = launcher::shell();
    for (const Row& row : rows) {
        std::string ini = std::string("[launcher]\ncheck_updates = false\nclose_on_play = ") +
                          (row.close_on_play ? "true" : "false") + "\nstay_closed = " +
                          (row.stay_closed ? "true" : "false") + "\n";
        put(kBase / "tkvp.ini", ini);
        launcher::settings_load();
        put(kBase / "next.ini", ini + "[ui]\nlanguage = pt\n");
        s.quit = s.hidden = false;
        kiln::set_language(kiln::Language::en);

        launcher::play(s.window);
        EXPECT_EQ(s.hidden, row.hidden_while_running);
        EXPECT_EQ(window_hidden(), row.hidden_while_running);
        EXPECT_EQ(s.quit, row.quits);
        std::string log;
        ASSERT_TRUE(wait_for_game_end(log));
        EXPECT_NE(log.find("[launcher] started the game\n"), std::string::npos);
        EXPECT_NE(log.find("[launcher] the game closed\n"), std::string::npos);
        EXPECT_FALSE(s.hidden);
        EXPECT_FALSE(window_hidden());
        EXPECT_EQ(kiln::language(), kiln::Language::pt) << "settings read again after the game";
    }
    kiln::set_language(kiln::Language::en);
    for (const char* gone : {"tkvp.exe", "tkvp.exe.script", "next.ini", "check-args.txt"}) fs::remove(kBase / gone);
}

TEST_F(ShellLoop, AGameThatCannotStartChangesNothing) {
    fs::remove(kBase / "tkvp.exe");
    put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\nclose_on_play = true\n");
    launcher::settings_load();
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageLoad;
    launcher::play(s.window);
    EXPECT_FALSE(s.hidden);
    EXPECT_FALSE(s.quit);
    EXPECT_FALSE(window_hidden());
    EXPECT_EQ(s.screen, launcher::kPageLoad);
    EXPECT_NE(slurp(kBase / "logs/launcher.log").find("[launcher] cannot start " + (kBase / "tkvp.exe").string()),
              std::string::npos);
}

// A binding capture on the Settings page takes the keys: Escape ends the capture and does not
// leave the page.
TEST_F(ShellLoop, KeysDuringABindingCaptureReachOnlyTheCapture) {
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageSettings;
    turn();
    click(60, 212);  // "Controls" in the panel's navigation
    click(800, 227);  // the binding of the DS button A
    ASSERT_TRUE(launcher::settings_capturing());
    EXPECT_FALSE(key(SDLK_K, SDL_SCANCODE_K, ImGuiKey_K)) << "ImGui saw the key being bound";
    EXPECT_FALSE(launcher::settings_capturing());
    EXPECT_EQ(launcher::settings().get("keyboard", "a"), "K");
    EXPECT_NE(slurp(kBase / "tkvp.ini").find("K"), std::string::npos) << "saved at once";

    click(800, 227);
    ASSERT_TRUE(launcher::settings_capturing());
    EXPECT_FALSE(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, ImGuiKey_Escape));
    EXPECT_FALSE(launcher::settings_capturing());
    EXPECT_EQ(s.screen, launcher::kPageSettings) << "the header never saw the Escape";
    EXPECT_EQ(launcher::settings().get("keyboard", "a"), "K");
    EXPECT_TRUE(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, ImGuiKey_Escape));  // without a capture
    EXPECT_EQ(s.screen, launcher::kPageHome);
}

// A drop that leaves the Settings page while a binding is captured ends the capture with its
// dialog: the next key reaches ImGui and binds nothing.
TEST_F(ShellLoop, LeavingThePageEndsTheBindingCapture) {
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageSettings;
    turn();
    click(60, 212);   // "Controls"
    click(800, 227);  // the binding of the DS button A
    ASSERT_TRUE(launcher::settings_capturing());
    const std::string before = launcher::settings().get("keyboard", "a");
    const std::string not_a_save = (kBase / "drops/notes.sav").string();
    put(not_a_save, "ten bytes!");
    drop(not_a_save);
    turn();
    EXPECT_EQ(s.screen, launcher::kPageLoad);
    EXPECT_FALSE(launcher::settings_capturing());
    EXPECT_TRUE(key(SDLK_K, SDL_SCANCODE_K, ImGuiKey_K)) << "the key went to a capture that is gone";
    EXPECT_EQ(launcher::settings().get("keyboard", "a"), before);
    EXPECT_EQ(slurp(kBase / "tkvp.ini").find("= K\n"), std::string::npos);
}

// "Prepare the game" starts the job; while it runs (a compiler download from a slow loopback
// server) the menu gives way to the step, a progress bar and Cancel.
TEST_F(ShellLoop, WhileTheJobRunsTheMenuGivesWayToItsProgress) {
    fs::path site = kBase / "site";
    put(site / "llvm.zip", std::string(1000, 'z'));
    put(site / "hold", "");  // the download waits until the test has looked
    LoopbackServer server(site, 0, site / "hold");
    ASSERT_GT(server.port, 0);
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "url=" + server.url("llvm.zip") + "\nsha256=" + std::string(64, '0') +
                                         "\nsize=1000\ndir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageHome;
    turn();
    save_frame("idle.bmp");
    const int menu_ink = ink("idle.bmp", 30, 630, 400, 930);
    EXPECT_GT(menu_ink, 500);

    click(100, 652);  // "Prepare the game", the first entry
    ASSERT_TRUE(s.job.running);
    save_frame("running.bmp");
    EXPECT_LT(ink("running.bmp", 30, 630, 400, 930), menu_ink / 20) << "no menu while the job runs";
    EXPECT_GT(ink("running.bmp", 30, 150, 600, 630), 200) << "the step and its controls";
    EXPECT_GT(ink("running.bmp", 30, 960, 300, 990), 100) << "the bottom row stays";

    fs::remove(site / "hold");
    launcher::job_stop_and_wait(s.job);
    EXPECT_FALSE(s.job.ok);
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "site", "toolchain"}) fs::remove_all(kBase / gone);
}

// The language picker of the home page's bottom row switches the texts and saves the choice.
TEST_F(ShellLoop, LanguagePickerSavesTheChoice) {
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageHome;
    turn();
    click(935, 971);
    click(920, 933);  // "Português (Brasil)" in the open list
    EXPECT_EQ(kiln::language(), kiln::Language::pt);
    EXPECT_NE(slurp(kBase / "tkvp.ini").find("language = pt"), std::string::npos) << slurp(kBase / "tkvp.ini");
    launcher::settings_load();  // what the next start reads
    EXPECT_EQ(kiln::language(), kiln::Language::pt);
    kiln::set_language(kiln::Language::en);
}

// The play menu needs a ready installation, and Escape takes it back to the main menu.
TEST_F(ShellLoop, PlayMenuClosesWithEscapeAndWhenNotReady) {
    launcher::Shell& s = launcher::shell();
    s.screen = launcher::kPageHome;
    s.play_menu = true;
    turn();
    EXPECT_FALSE(s.play_menu) << "no sdk/ here";

    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    put(kBase / "tkvp.exe", "#!/bin/sh\n", true);
    put(kBase / "cache/build.stamp", "1.0 tc\n");
    s.play_menu = true;
    turn();
    EXPECT_TRUE(s.play_menu);
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(s.play_menu);
    EXPECT_EQ(s.screen, launcher::kPageHome);
    click(100, 652);  // "Play" opens it again
    EXPECT_TRUE(s.play_menu);
    s.play_menu = false;
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "tkvp.exe"}) fs::remove_all(kBase / gone);
}

namespace {

// An installation the home page calls ready, with the stand-in game as tkvp.exe.
void ready_installation() {
    fs::remove(kBase / "hold");  // an earlier failure's, which would keep each game waiting
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    put(kBase / "cache/modules/ok", "1.0\n");
    put(kBase / "cache/build.stamp", "1.0 tc\n");
    install_stand_in_game(kBase / "tkvp.exe");
}

void remove_installation() {
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "tkvp.exe", "hold", "exit-code.txt", "check-args.txt", "saves"})
        fs::remove_all(kBase / gone);
}

size_t starts_recorded() {
    std::string lines = slurp(kBase / "check-args.txt");
    return size_t(std::count(lines.begin(), lines.end(), '\n'));
}

}  // namespace

// With the launcher left open while the game runs, neither Play nor a save card starts a
// second game on the same saves; once it has ended, Play works again.
TEST_F(ShellLoop, OneGameAtATime) {
    ready_installation();
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "hold", "hold");
    save_writer::Block block;
    block.counter = 1;
    block.chapter = 3;
    block.team_name = "Alpha";
    std::vector<uint8_t> save = save_writer::file(save_writer::block(block), save_writer::no_game());
    put(kBase / "saves/abc-1.sav", std::string(save.begin(), save.end()));
    put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\nclose_on_play = false\n[game]\nsave = other.sav\n");
    launcher::settings_load();
    launcher::Shell& s = launcher::shell();
    launcher::play(s.window);
    ASSERT_TRUE(launcher::game_running());
    for (int i = 0; i < 500 && starts_recorded() == 0; ++i) SDL_Delay(20);
    launcher::play(s.window);
    EXPECT_NE(lf(slurp(kBase / "logs/launcher.log")).find("[launcher] the game is already running\n"), std::string::npos);

    s.screen = launcher::kPageHome;
    turn();
    click(100, 652);  // "Play"
    EXPECT_FALSE(s.play_menu) << "Play opened its menu while the game runs";

    s.screen = launcher::kPageLoad;
    turn();
    save_frame("load.bmp");
    int card_y = -1;  // the card's blue body under the page's texts
    {
        SDL_Surface* frame = SDL_LoadBMP((kBase / "load.bmp").string().c_str());
        ASSERT_NE(frame, nullptr);
        SDL_Surface* rgba = SDL_ConvertSurface(frame, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(frame);
        for (int y = 60; y < rgba->h && card_y < 0; ++y) {
            const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + 200 * 4;
            if (std::abs(p[0] - 0x31) + std::abs(p[1] - 0x73) + std::abs(p[2] - 0xE6) < 30) card_y = y;
        }
        SDL_DestroySurface(rgba);
    }
    ASSERT_GT(card_y, 0) << "no save card on the page";
    click(200, float(card_y + 30));
    EXPECT_EQ(s.screen, launcher::kPageLoad) << "the card started the game";
    EXPECT_EQ(launcher::settings().get("game", "save"), "other.sav");

    fs::remove(kBase / "hold");
    std::string log;
    ASSERT_TRUE(wait_for_game_end(log));
    EXPECT_FALSE(launcher::game_running());
    EXPECT_EQ(starts_recorded(), 1u);
    s.screen = launcher::kPageHome;
    turn();
    click(100, 652);
    EXPECT_TRUE(s.play_menu) << "Play works again once the game has ended";
    s.play_menu = false;
    remove_installation();
}

// A game that ends at once with an error brings the launcher back with a word on the home page,
// in the player's language: a damaged tkvp.pak (cut short) says to drop the dump again.
TEST_F(ShellLoop, AGameThatEndsWithAnErrorIsReported) {
    ready_installation();
    put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\nclose_on_play = true\n");
    launcher::settings_load();
    launcher::Shell& s = launcher::shell();
    std::string pak(4096, '\0');
    pak.replace(0, 8, std::string("KILNPAK\0", 8));
    pak[8] = 1;  // version 1, no ranges: a package that opens
    struct Row {
        const char* what;
        bool cut_short;
        int code;
        const char *en, *pt;
    };
    const Row rows[] = {
        {"damaged", true, 1,
         "The game could not start: its data (tkvp.pak) is damaged. Drop the dump on this window again to make it anew.",
         "O jogo não pôde iniciar: os dados dele (tkvp.pak) estão danificados. Arraste o dump para esta janela de novo "
         "para refazê-los."},
        {"another error", false, 3,
         "The game ended with an error (code 3); logs/tkvp.log says why. If its data is damaged, drop the dump on this "
         "window again to make tkvp.pak anew.",
         "O jogo terminou com um erro (código 3); o logs/tkvp.log diz por quê. Se os dados dele estiverem danificados, "
         "arraste o dump para esta janela de novo para refazer o tkvp.pak."},
        {"no error", false, 0, "", ""},
    };
    s.screen = launcher::kPageHome;
    turn();
    const int red_before = frame_pixels_near(255, 115, 102);
    for (const Row& row : rows) {
        std::string bytes = pak;
        if (row.cut_short) {  // one range of 32 KiB stored after the header: the file was cut short
            bytes[48] = 1;
            bytes[56 + 9] = char(0x80);
            bytes[56 + 17] = 0x10;
        }
        put(kBase / "tkvp.pak", bytes);
        put(kBase / "exit-code.txt", std::to_string(row.code));
        launcher::play(s.window);
        EXPECT_TRUE(s.hidden) << row.what;
        std::string log;
        ASSERT_TRUE(wait_for_game_end(log)) << row.what;
        EXPECT_FALSE(window_hidden()) << row.what;
        const std::string since = log.substr(log.rfind("[launcher] started the game"));
        EXPECT_EQ(since.find("[launcher] the game ended with exit code " + std::to_string(row.code)) != std::string::npos,
                  row.code != 0)
            << row.what;
        EXPECT_EQ(launcher::game_failure_text(), row.en) << row.what;
        kiln::set_language(kiln::Language::pt);
        EXPECT_EQ(launcher::game_failure_text(), row.pt) << row.what;
        kiln::set_language(kiln::Language::en);
        turn();
        const int red = frame_pixels_near(255, 115, 102);
        if (row.code != 0)
            EXPECT_GT(red, red_before + 200) << row.what << ": the message in red on the home page";
        else
            EXPECT_EQ(red, red_before) << row.what;
        fs::remove(kBase / "check-args.txt");
    }
    remove_installation();
}
