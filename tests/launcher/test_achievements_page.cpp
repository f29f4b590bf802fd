// The Achievements page on a real offscreen SDL window, over saves made by the save writer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../core/save_writer.h"
#include "../ui/ui_test_window.h"
#include "achievements_page.h"
#include "folder_lock.h"
#include "running_game.h"
#include "install_kit.h"
#include "kiln/language.h"
#include "paths.h"
#include "settings_store.h"

// Read by AddressSanitizer when the test program is built with it: leak detection is off for the
// whole program.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern char** environ;

namespace {

// The installation folder the page reads; with the weak paths() beside the tests, the test
// program's own folder, so these tests write into and clear parts of it.
const fs::path kBase = launcher::paths().base;
const fs::path kSaves = kBase / "saves";

// Makes the parent folders first, since tests remove the saves folder and then write into it
// again.
void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A save holding one game at the given chapter; with the definitions below, chapter 3 reaches
// "first" and "ch3", chapter 1 only "first", and no save here reaches "ch9".
std::vector<uint8_t> game_save(int chapter) {
    save_writer::Block b;
    b.counter = 1;
    b.play_frames = 4000;
    b.chapter = uint8_t(chapter);
    b.level = 3;
    b.members = 5;
    b.team_name = "Alpha";
    b.roster = {{0x101, 1}};
    b.lineup[0] = 0x101;
    return save_writer::file(save_writer::block(b), save_writer::no_game());
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The next frame rescans.
void wait_scan() { std::this_thread::sleep_for(std::chrono::milliseconds(1600)); }

TEST(AchievementsPage, ListsSavesChecksThemAndFollowsTheirFiles) {
    FolderLock lock;
    // No saves and no settings file left from earlier tests, so the only save setting is the one
    // set below.
    fs::remove_all(kSaves);
    fs::remove(kBase / "tkvp.ini");
    put(kBase / "achievements/achievements.json", R"({"achievements": [
      {"id": "first", "name": "First save", "description": "Save once", "condition": {"source": "save", "field": "saved"}},
      {"id": "ch3", "name": "Chapter three", "condition": {"source": "save", "field": "chapter", "value": 3}},
      {"id": "ch9", "name": "Chapter nine", "condition": {"source": "save", "field": "chapter", "value": 9}}]})");
    write(kSaves / "abc-1.sav", game_save(3));
    write(kSaves / "xyz-1.sav", game_save(1));
    // All 0xFF bytes: still listed as a save, but a check finds no game in it.
    write(kSaves / "blank-1.sav", std::vector<uint8_t>(65536, 0xFF));
    write(kSaves / "UPPER.SAV", game_save(1));
    write(kSaves / ".hidden.sav", game_save(1));
    // Entries that must not be listed: a folder named like a save, a text file, and the hidden
    // save above.
    fs::create_directories(kSaves / "folder.sav");
    put(kSaves / "notes.txt", "x");
    launcher::settings_load();
    // The current save: the page shows it rather than the first one listed.
    launcher::settings_set("game", "save", "xyz-1.sav");
    kiln::set_language(kiln::Language::en);

    ui_test::Window w(1040, 640);
    auto page = [&] { launcher::achievements_tab(w.renderer); };
    std::string text = w.frame(page);  // the first frame scans at once
    EXPECT_TRUE(has(text, "Achievements are local: each save has its own")) << text;
    // Only regular, non-hidden .sav files in either case, in byte order, so UPPER.SAV sorts before
    // the lower-case names.
    EXPECT_EQ(launcher::achievements_saves(),
              (std::vector<std::string>{"UPPER.SAV", "abc-1.sav", "blank-1.sav", "xyz-1.sav"}));
    EXPECT_EQ(launcher::achievements_shown(), "xyz-1.sav");
    EXPECT_TRUE(has(text, "Check this save")) << text;
    // Nothing counts as unlocked before a check, whatever the save holds.
    EXPECT_TRUE(has(text, "0 of 3 unlocked")) << text;

    // The chapter-1 save unlocks only "first"; the state file goes beside the save, named after it
    // without .sav.
    launcher::achievements_check();
    EXPECT_EQ(launcher::achievements_status(), "1 achievement(s) unlocked.");
    EXPECT_TRUE(fs::exists(kSaves / "xyz-1.achievements.json"));
    text = w.frame(page);
    EXPECT_TRUE(has(text, "1 of 3 unlocked")) << text;
    EXPECT_TRUE(has(text, "1 achievement(s) unlocked.")) << text;
    launcher::achievements_check();
    EXPECT_EQ(launcher::achievements_status(), "Nothing new in this save.");

    // The state file written by the page itself is not reloaded; one written by another program is.
    wait_scan();
    w.frame(page);
    // Unlocks "ch9", which no save reaches, so the 2 of 3 below can only come from reading this
    // file.
    put(kSaves / "xyz-1.achievements.json",
        R"({"achievements": [{"id": "first", "unlocked": true, "unlocked_at": "2026-01-02T03:04:05+00:00"},
                             {"id": "ch9", "unlocked": true, "unlocked_at": "2026-01-02T03:04:06+00:00"}]})");
    wait_scan();
    text = w.frame(page);
    EXPECT_TRUE(has(text, "2 of 3 unlocked")) << text;

    // The shown save deleted: the current save when listed, else the first one.
    launcher::settings_set("game", "save", "blank-1.sav");
    fs::remove(kSaves / "xyz-1.sav");
    wait_scan();
    w.frame(page);
    // The current save is listed again, so it is shown.
    EXPECT_EQ(launcher::achievements_shown(), "blank-1.sav");
    launcher::achievements_check();
    EXPECT_EQ(launcher::achievements_status(), "This save has no game saved in it yet.");
    EXPECT_FALSE(fs::exists(kSaves / "blank-1.achievements.json"));

    fs::remove(kSaves / "blank-1.sav");
    wait_scan();
    w.frame(page);
    // The current save is gone as well, so the first listed one, in byte order, is shown.
    EXPECT_EQ(launcher::achievements_shown(), "UPPER.SAV");

    // A state file that cannot be written: the message is the status line, the unlocks stay shown.
    launcher::settings_set("game", "save", "abc-1.sav");
    fs::remove(kSaves / "UPPER.SAV");
    wait_scan();
    w.frame(page);
    ASSERT_EQ(launcher::achievements_shown(), "abc-1.sav");
    // A folder holding an entry sits at the temporary name, so writing the state file fails.
    fs::create_directories(kSaves / "abc-1.achievements.json.tmp" / "x");  // a folder where the file goes
    launcher::achievements_check();
    EXPECT_TRUE(has(launcher::achievements_status(), "abc-1.achievements.json")) << launcher::achievements_status();
    text = w.frame(page);
    // abc-1 reaches chapter 3, so its two unlocks are shown though they were not stored.
    EXPECT_TRUE(has(text, "2 of 3 unlocked")) << text;
    EXPECT_FALSE(fs::exists(kSaves / "abc-1.achievements.json"));

    // Portuguese texts, and no saves at all.
    kiln::set_language(kiln::Language::pt);
    fs::remove_all(kSaves);
    wait_scan();
    text = w.frame(page);
    EXPECT_TRUE(has(text, "As conquistas são locais")) << text;
    EXPECT_TRUE(has(text, "Nenhum save ainda (veja Carregar jogo).")) << text;  // the page that has them
    // Back in English without a rescan: the texts follow the language at the next frame.
    kiln::set_language(kiln::Language::en);
    text = w.frame(page);
    EXPECT_TRUE(has(text, "No saves yet (see Load game).")) << text;
}

// One mouse event at (x, y) given to the toolkit, then a frame so that it takes effect; the test
// uses -1 to hover, then 1 and 0 to press and release.
void mouse(ui_test::Window& w, float x, float y, int state, const std::function<void()>& draw) {
    SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(w.window), x, y, state);
    kiln::ui::process_event(e);
    w.frame(draw);
}

TEST(AchievementsPage, WhileTheGameRunsTheButtonIsDisabled) {
    FolderLock lock;
    fs::remove_all(kSaves);
    fs::remove(kBase / "tkvp.ini");
    put(kBase / "achievements/achievements.json",
        R"({"achievements": [{"id": "first", "condition": {"source": "save", "field": "saved"}}]})");
    write(kSaves / "abc-1.sav", game_save(3));
    launcher::settings_load();
    launcher::settings_set("game", "save", "abc-1.sav");
    kiln::set_language(kiln::Language::en);

    // A process named like the game.
    RunningGame game;
    ASSERT_TRUE(game.started);

    ui_test::Window w(1040, 640);
    std::string text;
    // Keeps what each frame logged and calls ImGui::LogToBuffer again, so tooltip text drawn in a
    // frame also reaches `text`.
    auto page = [&] {
        launcher::achievements_tab(w.renderer);
        text += ui_test::Window::logged();
        ImGui::LogToBuffer();
    };
    // Gives the started process time before the first frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    w.frame(page);
    ASSERT_EQ(launcher::achievements_shown(), "abc-1.sav");
    // Find the button by its tooltip, then click it.
    const char* tip = "The game is running: it checks the save itself.";
    bool found = false;
    float fx = 0, fy = 0;
    // Hovers a grid, 8 pixels apart down and 16 across, over the top of the page until the tooltip
    // shows; `text` is cleared each step so an earlier frame cannot match.
    for (int y = 60; y < 260 && !found; y += 8) {
        for (int x = 8; x < 1000 && !found; x += 16) {
            text.clear();
            mouse(w, float(x), float(y), -1, page);
            if (has(text, tip)) {
                found = true;
                fx = float(x);
                fy = float(y);
            }
        }
    }
    EXPECT_TRUE(found) << "no tooltip";
    mouse(w, fx, fy, 1, page);
    mouse(w, fx, fy, 0, page);
    // Clicking the disabled button sets no status and writes no state file.
    EXPECT_EQ(launcher::achievements_status(), "");
    EXPECT_FALSE(fs::exists(kSaves / "abc-1.achievements.json"));

    game.stop();
    fs::remove_all(kSaves);
}

// Definitions are read once per process: this one runs in a process of its own (below).
TEST(AchievementsPage, DISABLED_WithoutDefinitions) {
    // No FolderLock here: the test below holds it while it runs this one in a child process.
    fs::remove_all(kBase / "achievements");
    fs::remove_all(kSaves);
    // Its contents do not matter: the page stops at the missing definitions.
    put(kSaves / "abc-1.sav", "x");
    ui_test::Window w(800, 400);
    std::string text = w.frame([&] { launcher::achievements_tab(w.renderer); });
    EXPECT_TRUE(has(text, "Achievements are local")) << text;
    EXPECT_TRUE(has(text, "cannot read " + (kBase / "achievements" / "achievements.json").string())) << text;
    EXPECT_FALSE(has(text, "Check this save")) << text;
}

TEST(AchievementsPage, WithoutDefinitionsThePageShowsTheError) {
    FolderLock lock;
    std::string out;
    // The filter names a DISABLED_ test, so the child also needs --gtest_also_run_disabled_tests
    // to run it.
    int code = launcher::run_process({VK3_SELF, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=AchievementsPage.DISABLED_WithoutDefinitions"},
                                     out, "");
    EXPECT_EQ(code, 0) << out;
    // Exit code 0 would also come from a filter that matched nothing; the summary line shows that
    // the one test ran and passed.
    EXPECT_TRUE(has(out, "[  PASSED  ] 1 test")) << out;
    fs::remove_all(kSaves);
}

}  // namespace
