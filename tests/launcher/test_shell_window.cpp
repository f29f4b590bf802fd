// The launcher's window as a player starts it: a copied launcher in a temporary installation,
// on SDL's offscreen driver with the software renderer, its 60th frame saved by the test hook.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "install_kit.h"
#include "loopback_server.h"
#include "process.h"
#include "shell_window.h"
#include "test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

struct Outcome {
    int code = 0;
    std::string output;
    std::string shot;  // the saved frame, "" when none
};

struct Install {
    fs::path root = make_temp("window");

    Install() {
        fs::copy_file(VK3_FRONTEND, root / "vk3-frontend.exe");
        put(root / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
    }
    ~Install() { fs::remove_all(root); }

    Outcome start(const std::vector<std::pair<const char*, const char*>>& env, std::vector<std::string> args = {}) const {
        fs::path shot = root / "shot.bmp";
        fs::remove(shot);
        test_support::set_env("SDL_VIDEO_DRIVER", "offscreen");
        test_support::set_env("SDL_RENDER_DRIVER", "software");
        test_support::set_env("VK3_UPDATE_API", "http://127.0.0.1:9/");
        test_support::set_env("VK3_LAUNCHER_SHOT", test_support::utf8(shot));
        test_support::unset_env("VK3_LAUNCHER_TAB");
        for (const auto& [name, value] : env) test_support::set_env(name, value);
        args.insert(args.begin(), (root / "vk3-frontend.exe").string());
        Outcome run;
        run.code = launcher::run_process(args, run.output, root.string());
        for (const auto& [name, value] : env) test_support::unset_env(name);
        test_support::unset_env("VK3_LAUNCHER_SHOT");
        if (fs::exists(shot)) run.shot = slurp(shot);
        return run;
    }
};

// The first size on the display the launcher gets here: 1040 x 640, each side cut to the
// display's usable area (SDL's offscreen display is 1024 x 768).
std::pair<int, int> first_size_here() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_Init(SDL_INIT_VIDEO)) return {0, 0};
    SDL_Rect usable{};
    SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable);
    SDL_Quit();
    return {std::min(1040, usable.w), std::min(640, usable.h)};
}

// Width and height from a BMP header.
std::pair<int, int> bmp_size(const std::string& bmp) {
    if (bmp.size() < 26 || bmp.compare(0, 2, "BM") != 0) return {0, 0};
    auto i32 = [&](size_t at) { return int(uint8_t(bmp[at]) | uint8_t(bmp[at + 1]) << 8 | uint8_t(bmp[at + 2]) << 16 | uint8_t(bmp[at + 3]) << 24); };
    return {i32(18), std::abs(i32(22))};
}

}  // namespace

TEST(LauncherWindow, StartsAndSavesItsFrame) {
    Install install;
    Outcome run = install.start({});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[launcher] 0.1.37 in " + test_support::utf8(install.root / "") + " (sdk )"), std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::is_directory(install.root / "screenshots"));
    EXPECT_EQ(bmp_size(run.shot), first_size_here());
}

// The first size keeps 1040 x 640 times the scale wherever that fits the usable area, else cuts
// the side that does not; the smallest size is never larger than the first.
TEST(LauncherWindow, FirstAndSmallestSizeFitTheScreen) {
    struct Row {
        float scale;
        int usable_w, usable_h;
        launcher::WindowSize first, least;
    };
    const Row rows[] = {
        {1.0f, 1920, 1040, {1040, 640}, {860, 600}},
        {1.25f, 1366, 728, {1300, 728}, {1075, 728}},  // 1366 x 768 at 125 %, a task bar of 40
        {1.5f, 1280, 680, {1280, 680}, {1280, 680}},
        {1.0f, 1024, 768, {1024, 640}, {860, 600}},
        {2.0f, 0, 0, {2080, 1280}, {1720, 1200}},  // the area is not known
    };
    for (const Row& row : rows) {
        launcher::WindowSize first = launcher::fit_window(launcher::window_size(row.scale), row.usable_w, row.usable_h);
        EXPECT_EQ(first.width, row.first.width) << row.scale << " on " << row.usable_w;
        EXPECT_EQ(first.height, row.first.height) << row.scale << " on " << row.usable_w;
        launcher::WindowSize least = launcher::minimum_window_size(row.scale, first);
        EXPECT_EQ(least.width, row.least.width) << row.scale << " on " << row.usable_w;
        EXPECT_EQ(least.height, row.least.height) << row.scale << " on " << row.usable_w;
    }
}

TEST(LauncherWindow, FirstPageFromTheEnvironment) {
    Install install;
    auto shot = [&](const char* tab) {
        Outcome run = install.start({{"VK3_LAUNCHER_TAB", tab}});
        EXPECT_EQ(run.code, 0) << tab << ": " << run.output;
        EXPECT_FALSE(run.shot.empty()) << tab;
        return run.shot;
    };
    std::string home = shot("0"), gallery = shot("6"), settings = shot("1");
    EXPECT_NE(home, gallery);
    EXPECT_NE(settings, gallery);
    EXPECT_EQ(shot("9"), gallery);  // limited to the last page
    EXPECT_EQ(shot("-3"), home);
    EXPECT_EQ(shot("abc"), home);
}

TEST(LauncherWindow, LanguageOfTheSettingsFile) {
    Install install;
    std::string english = install.start({}).shot;
    put(install.root / "tkvp.ini", "[launcher]\ncheck_updates = false\n[ui]\nlanguage = pt\n");
    std::string portuguese = install.start({}).shot;
    ASSERT_FALSE(english.empty());
    ASSERT_FALSE(portuguese.empty());
    EXPECT_NE(english, portuguese);
}

TEST(LauncherWindow, IncompleteModVerbsOpenTheWindow) {
    Install install;
    for (std::vector<std::string> args : {std::vector<std::string>{"--install-mod"},
                                          std::vector<std::string>{"--mod-from-dump", "a", "b"},
                                          std::vector<std::string>{"--Prepare"}}) {
        Outcome run = install.start({}, args);
        EXPECT_EQ(run.code, 0) << args[0] << ": " << run.output;
        EXPECT_FALSE(run.shot.empty()) << args[0];
    }
}

TEST(LauncherWindow, NoVideoMeansExitCodeOne) {
    Install install;
    Outcome run = install.start({{"SDL_VIDEO_DRIVER", "no-such-driver"}});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("SDL_Init: "), std::string::npos) << run.output;
    EXPECT_TRUE(run.shot.empty());
    EXPECT_FALSE(fs::exists(install.root / "logs/launcher.log") &&
                 slurp(install.root / "logs/launcher.log").find("SDL_Init") != std::string::npos);
}

// The release check starts with the window only while check_updates is on.
TEST(LauncherWindow, ReleaseCheckFollowsTheSetting) {
    Install install;
    fs::path site = install.root / "site";
    put(site / "latest.json", "{\"tag_name\": \"v9.9.9\", \"assets\": []}");
    LoopbackServer server(site, 2000);  // the reply comes after the 60th frame: the picture waits for it
    ASSERT_GT(server.port, 0);
    const std::string api = server.url("latest.json");
    for (bool on : {true, false}) {
        put(install.root / "tkvp.ini", std::string("[launcher]\ncheck_updates = ") + (on ? "true" : "false") + "\n");
        Outcome run = install.start({{"VK3_UPDATE_API", api.c_str()}});
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find("[update] latest release 9.9.9") != std::string::npos, on) << run.output;
    }
}

// Verbs end without a window; a further argument after --update or --prepare is ignored.
TEST(LauncherWindow, VerbsRunWithoutAWindow) {
    Install install;
    fs::path site = install.root / "site";
    put(site / "latest.json", "{\"tag_name\": \"v0.0.1\"}");
    LoopbackServer server(site);
    ASSERT_GT(server.port, 0);
    const std::string api = server.url("latest.json");
    put(install.root / "old.old/file", "left by an earlier update");
    struct Row {
        std::vector<std::string> args;
        int code;
        const char* line;
    };
    const std::vector<Row> rows = {
        {{"--update", "extra"}, 0, "[update] up to date (0.1.37)"},
        {{"--prepare", "dump.nds", "extra"}, 1, "error: no sdk/ next to the launcher"},
        {{"--install-mod", (install.root / "missing.zip").string()}, 1, "error: "},
    };
    for (const Row& row : rows) {
        Outcome run = install.start({{"VK3_UPDATE_API", api.c_str()}}, row.args);
        EXPECT_EQ(run.code, row.code) << row.args[0] << ": " << run.output;
        EXPECT_NE(run.output.find(row.line), std::string::npos) << row.args[0] << ": " << run.output;
        EXPECT_TRUE(run.shot.empty()) << row.args[0];
    }
    EXPECT_FALSE(fs::exists(install.root / "old.old")) << "--update cleans up first";
}

// Bytes that are not UTF-8 where a file name is formed: a save name that an editor wrote in
// an ANSI code page ("João.sav" in Windows-1252), and an achievement icon named by a lone
// surrogate escape. Such a file is simply not found; the pages that form those paths draw.
TEST(LauncherWindow, NamesThatAreNotUtf8DoNotEndIt) {
    Install install;
    put(install.root / "tkvp.ini", "[launcher]\ncheck_updates = false\n[game]\nsave = Jo\xE3o.sav\n");
    put(install.root / "achievements/achievements.json",
        R"({"achievements": [{"id": "first", "name": "First", "description": "Save once.", "icon": "\ud800.png",
                              "condition": {"source": "save", "field": "saved"}}]})");
    for (const char* tab : {"0", "3", "5"}) {
        Outcome run = install.start({{"VK3_LAUNCHER_TAB", tab}});
        EXPECT_EQ(run.code, 0) << "page " << tab << ": " << run.output;
        EXPECT_FALSE(run.shot.empty()) << "page " << tab;
    }
}

#ifndef _WIN32
// The installation's folder on the home page, in the note of a folder that cannot be written
// (a read-only mount of its own, in a mount namespace that ends with the shell): Japanese in its
// name is drawn, wherever the system keeps its Japanese face. Two names that differ in one
// Japanese character give two pictures; the fallback glyph of a face without them, one.
TEST(LauncherWindow, JapaneseInTheFolderNameIsDrawn) {
    if (test_support::run_host("fc-list :lang=ja file").out.find('/') == std::string::npos)
        GTEST_SKIP() << "this system has no font for Japanese";
    const test_support::TempFolder parent("window");
    auto home_in = [&](const std::string& name) {
        const fs::path dir = parent.path / test_support::path_from_utf8(name);
        fs::create_directories(dir);
        fs::copy_file(VK3_FRONTEND, dir / "vk3-frontend.exe");
        put(dir / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
        const std::string d = test_support::utf8(dir), shot = test_support::utf8(dir) + ".bmp";
        const std::string script = "mount --bind '" + d + "' '" + d + "' && mount -o remount,bind,ro '" + d + "' '" +
                                   d + "' || exit 99; cd '" + d +
                                   "' && SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software "
                                   "VK3_UPDATE_API=http://127.0.0.1:9/ VK3_LAUNCHER_SHOT='" +
                                   shot + "' ./vk3-frontend.exe 2>&1";
        const test_support::RunResult run = test_support::run_host("unshare -m sh -c " + test_support::host_quote(script));
        Outcome outcome{run.code, run.out, ""};
        if (fs::exists(test_support::path_from_utf8(shot))) outcome.shot = slurp(test_support::path_from_utf8(shot));
        return outcome;
    };
    const Outcome first = home_in("instalação 日本語");
    if (first.code == 99) GTEST_SKIP() << "no read-only mount of its own here: " << first.output;
    const Outcome second = home_in("instalação 日本人");
    for (const Outcome* run : {&first, &second}) {
        EXPECT_EQ(run->code, 0) << run->output;
        EXPECT_NE(run->output.find("cannot be written"), std::string::npos) << run->output;
        EXPECT_FALSE(run->shot.empty()) << run->output;
    }
    EXPECT_TRUE(first.shot != second.shot) << "日本語 and 日本人 look the same";
}
#endif
