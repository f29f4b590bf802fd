// The whole road on real ARM code: a cartridge whose ARM9 program and overlay the ARM cross
// compiler built goes through vk3-frontend --prepare on a fresh installation (pack, extract,
// compiler archive from a server on 127.0.0.1, armlift, the parallel compile of the generated
// code and the SDK's runtime, toolkit, ImGui and game sources, and the link against SDL3 by the
// host compiler behind the toolchain's stand-ins); the game it builds must print what qemu-arm
// prints for the same program, show its pause menu and achievement pop-up in its window, and
// report on the enabled mods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#endif

#include "../core/save_writer.h"
#include "install_kit.h"
#include "kiln/png.h"
#include "line_ends.h"
#include "loopback_server.h"
#include "mods_page_state.h"
#include "process.h"
#include "stand_in.h"
#include "remove_tree.h"

namespace fs = std::filesystem;

namespace {

const std::string kRoad = VK3_ROAD_DIR;

struct Outcome {
    int code = 0;
    std::string output;
    int status = -1;  // the guest program's own exit status in the game's log; -1 when not there
};

// The whole road, with the host compiler behind the toolchain's stand-ins.
#define SKIP_WITHOUT_ROAD() \
    if (!std::string(VK3_ROAD_SKIP).empty()) GTEST_SKIP() << VK3_ROAD_SKIP

// The compiler archive, made by the project's script over the host compiler, on a loopback server.
struct CompilerArchive {
    fs::path dir = make_temp("road-zip");
    fs::path zip = dir / "tc-host.zip";
    std::string sha;
    uint64_t size = 0;
    CompilerArchive() {
        std::string out;
        EXPECT_EQ(launcher::run_process({"/bin/bash", std::string(VK3_SOURCE_DIR) + "/tools/toolchain/make_archive.sh",
                                         zip.string(), VK3_HOST_CXX},
                                        out, ""),
                  0)
            << out;
        sha = sha256sum(zip);
        size = fs::file_size(zip);
    }
    ~CompilerArchive() { fs::remove_all(dir); }
};

struct Road {
    CompilerArchive archive;
    LoopbackServer server{archive.dir};
    fs::path root = make_temp("road");
    std::string base = root.string() + "/";

    Road() {
        // the stand-in compiler keeps its objects for the next build of the same SDK
        test_support::set_env("VK3_OBJECT_CACHE", VK3_OBJECT_CACHE_DIR);
        fs::copy_file(VK3_ROAD_FRONTEND, root / "vk3-frontend.exe");
        fs::copy(fs::path(kRoad) / "sdk", root / "sdk", fs::copy_options::recursive);
        put(root / "sdk/toolchain.txt", "url=" + server.url("tc-host.zip") + "\nsha256=" + archive.sha +
                                            "\nsize=" + std::to_string(archive.size) + "\ndir=tc-host\n");
    }
    ~Road() { fs::remove_all(root); }

    Outcome prepare(const std::string& dump = "") const {
        Outcome run;
        std::vector<std::string> args = {(root / "vk3-frontend.exe").string(), "--prepare"};
        if (!dump.empty()) args.push_back(dump);
        run.code = launcher::run_process(args, run.output, "");
        return run;
    }
    // The game's standard output alone; what it logs goes to game.err. Its window opens on
    // SDL's offscreen driver, and it quits once the program has ended (or after its screenshot).
    // The program's own exit status is the last line of its run's tkvp.log that names it.
    Outcome play(const std::string& arg = "", std::vector<std::string> hooks = {"VK3_GAME_QUIT=1"}) const {
        Outcome run;
        std::vector<std::string> args = {"/usr/bin/env", "SDL_VIDEO_DRIVER=offscreen"};
        args.insert(args.end(), hooks.begin(), hooks.end());
        args.insert(args.end(), {"/bin/sh", "-c", "exec \"$0\" $1 2>\"$2\"", (root / "tkvp.exe").string(), arg,
                                 (root / "game.err").string()});
        run.code = launcher::run_process(args, run.output, "");
        const std::string log = slurp(root / "logs/tkvp.log"), line = "[game] the program ended with exit code ";
        const size_t at = log.rfind(line);
        if (at != std::string::npos) run.status = std::atoi(log.c_str() + at + line.size());
        return run;
    }
    fs::file_time_type game_time() const { return fs::last_write_time(root / "tkvp.exe"); }
    bool has(const std::string& relative) const { return fs::exists(fs::symlink_status(root / relative)); }
};

Outcome qemu() {
    Outcome run;
    run.code = launcher::run_process({VK3_QEMU_ARM, "-cpu", "arm946", kRoad + "/main.elf"}, run.output, "");
    return run;
}

// Each text in order in the log.
void expect_in_order(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        at = log.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << "\n" << log;
    }
}


// N of the step "Compiling the game (N files, T cores)", 0 when it is not in the log.
size_t compiled_files(const std::string& log) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex("Compiling the game \\((\\d+) files"))) return 0;
    return std::stoul(m[1].str());
}

size_t sources_in(const fs::path& dir) {
    size_t n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) n += e.path().extension() == ".cpp";
    return n;
}

// BPS patches made by the npm package bps: each {patch path, source, target}. False when node
// or the package is missing.
bool make_patches(const std::vector<std::vector<std::string>>& patches) {
    const std::string module = std::string(VK3_NPM_DIR) + "/node_modules/bps";
    if (!fs::exists(module)) return false;
    const fs::path dir = make_temp("road-bps");
    put(dir / "make.cjs", R"JS(
const fs = require("fs");
const bps = require(process.argv[2]);
for (let i = 3; i + 2 < process.argv.length; i += 3) {
    const ins = bps.build(fs.readFileSync(process.argv[i + 1]), fs.readFileSync(process.argv[i + 2]));
    fs.writeFileSync(process.argv[i], bps.serialize(ins).buffer);
}
)JS");
    std::vector<std::string> args = {"/usr/bin/env", "node", (dir / "make.cjs").string(), module};
    for (size_t i = 0; i < patches.size(); ++i) {
        const fs::path src = dir / (std::to_string(i) + ".src"), tgt = dir / (std::to_string(i) + ".tgt");
        put(src, patches[i][1]);
        put(tgt, patches[i][2]);
        fs::create_directories(fs::path(patches[i][0]).parent_path());
        args.insert(args.end(), {patches[i][0], src.string(), tgt.string()});
    }
    std::string out;
    const int code = launcher::run_process(args, out, "");
    fs::remove_all(dir);
    EXPECT_EQ(code, 0) << out;
    return code == 0;
}

struct ShotColours {
    size_t accent = 0;  // the pause menu's Resume button, below the pop-up's place
    size_t title = 0;   // the pop-up's title, in the top right quarter
    int width = 0, height = 0;
};

// The game's one screenshot in screenshots/ (removed after reading).
ShotColours read_shot(const fs::path& folder) {
    ShotColours colours;
    std::vector<fs::path> shots;
    if (fs::exists(folder))
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) shots.push_back(e.path());
    EXPECT_EQ(shots.size(), 1u);
    if (shots.size() != 1) return colours;
    EXPECT_EQ(shots[0].extension(), ".png");
    kiln::Picture picture;
    EXPECT_TRUE(kiln::png_load(shots[0].string(), picture)) << shots[0];
    fs::remove(shots[0]);
    EXPECT_GT(picture.width, 200);
    colours.width = picture.width;
    colours.height = picture.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            colours.accent += y > picture.height / 6 && p[0] == 49 && p[1] == 115 && p[2] == 230;
            colours.title += x > picture.width / 2 && y < picture.height / 4 && p[0] > 240 && p[1] > 190 &&
                             p[1] < 225 && p[2] > 55 && p[2] < 100;
        }
    return colours;
}

#ifndef _WIN32
struct Interrupted {
    bool printed = false;     // its standard output held the program's output
    double cpu = -1;          // cores it used over a few seconds after that
    bool ended = false;       // it ended within the bound after SIGINT
    int code = -1;
    double exit_seconds = -1;
};

// The CPU time the process used so far, in seconds (user and system, /proc/<pid>/stat).
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');  // the name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The game without a display and without a quit hook, as a player starts it: once it printed
// want, its CPU use while it idles, then a real SIGINT (with SIGINT's default disposition, even
// where this test was started with it ignored) and how long it takes to end.
Interrupted interrupt_idle_game(const fs::path& root, const std::string& want) {
    using steady = std::chrono::steady_clock;
    Interrupted r;
    const std::string game = (root / "tkvp.exe").string(), out = (root / "headless.out").string(),
                      err = (root / "game.err").string();
    std::vector<std::string> env_text = {"SDL_VIDEO_DRIVER=offscreen"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*e, "SDL_VIDEO_DRIVER=", 17) != 0 && std::strncmp(*e, "VK3_GAME_", 9) != 0)
            env_text.push_back(*e);
    std::vector<char*> env, argv = {const_cast<char*>(game.c_str()), nullptr};
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, game.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    bool gone = false;
    for (const steady::time_point until = steady::now() + std::chrono::seconds(120); steady::now() < until;) {
        if (slurp(out) == want) {
            r.printed = true;
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            gone = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (r.printed) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const steady::time_point t0 = steady::now();
        const double c0 = cpu_seconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(4));
        r.cpu = (cpu_seconds(pid) - c0) / std::chrono::duration<double>(steady::now() - t0).count();
        kill(pid, SIGINT);
        const steady::time_point sent = steady::now();
        while (steady::now() - sent < std::chrono::seconds(10)) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                gone = r.ended = true;
                r.exit_seconds = std::chrono::duration<double>(steady::now() - sent).count();
                r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!gone) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return r;
}
#endif

}  // namespace

TEST(Road, FromADumpToTheRunningGame) {
    SKIP_WITHOUT_ROAD();
    Road road;
    ASSERT_GT(road.server.port, 0);
    Outcome run = road.prepare(kRoad + "/road.nds");
    ASSERT_EQ(run.code, 0) << run.output;
    expect_in_order(run.output, {"[prepare] Checking the dump and creating tkvp.pak\n",
                                 "[prepare] Extracting the game's code\n", "[prepare] Downloading the compiler (",
                                 "[prepare] Installing the compiler\n",
                                 "[prepare] Recompiling the game's code (ARM \xE2\x86\x92 C++)\n",
                                 "[prepare] recompiled in ", "[prepare] Compiling the game (", " core",
                                 "[prepare] compiled ", "[prepare] Linking the executable\n",
                                 "[prepare] built " + road.base + "tkvp.exe in ", "[prepare] Done!\n"});
    EXPECT_EQ(run.output.find("windres failed"), std::string::npos) << run.output;
    EXPECT_EQ(slurp(road.root / "cache/build.stamp"), "0.1.0-standin tc-host\n");
    EXPECT_FALSE(road.has("cache/build"));
    EXPECT_FALSE(road.has("tkvp.exe.tmp"));
    EXPECT_FALSE(road.has("toolchain/tc-host/armv7-w64-mingw32"));
    const std::string icon = slurp(road.root / "sdk/game/icon.ico");
    EXPECT_NE(slurp(road.root / "tkvp.exe").find(icon), std::string::npos) << "the icon is not linked in";

    Outcome want = qemu();
    ASSERT_NE(want.output.find("overlay 4f563030 mix "), std::string::npos) << want.output;
    Outcome game = road.play();
    EXPECT_EQ(game.output, want.output) << slurp(road.root / "game.err");
    // A quit after a run without a fault is no error; the program's status is in the log.
    EXPECT_NE(want.code, 0);
    EXPECT_EQ(game.code, 0);
    EXPECT_EQ(game.status, want.code) << slurp(road.root / "game.err");
    Outcome check = road.play("--check-mods");
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.output, "");
#ifndef _WIN32
    // Without a display and a quit hook it runs on after the program, cheaply (its loop does not
    // draw as fast as it can offscreen), until Ctrl+C, which ends it at once with 0.
    const Interrupted idle = interrupt_idle_game(road.root, want.output);
    EXPECT_TRUE(idle.printed) << slurp(road.root / "headless.out") << slurp(road.root / "game.err");
    EXPECT_GE(idle.cpu, 0.0);
    EXPECT_LT(idle.cpu, 0.5) << "cores used while idle";
    EXPECT_TRUE(idle.ended) << "still running 10 s after SIGINT";
    EXPECT_EQ(idle.code, 0) << slurp(road.root / "game.err");
    // Once the program ended nothing changes the picture: the passes of its loop go on at 60 a
    // second, but only those of the first second draw, however long it idled.
    const std::string err = slurp(road.root / "game.err");
    unsigned passes = 0, drawn = 0;
    const size_t at = err.rfind("[game] ");  // its last line
    EXPECT_TRUE(at != std::string::npos &&
                std::sscanf(err.c_str() + at, "[game] %u passes after the program ended, %u of them drawn", &passes,
                            &drawn) == 2)
        << err;
    EXPECT_LE(drawn, 60u) << err;
    EXPECT_LE(drawn, passes) << err;
    std::printf("headless game: %.3f cores idle, %u of %u passes drawn, ended %.2f s after SIGINT\n", idle.cpu,
                drawn, passes, idle.exit_seconds);
#endif

    // Every row of the compile table: the generated code (two modules and the registry), the
    // runtime, the toolkit with the core sources it needs, Dear ImGui and the game's main.cpp.
    const size_t ui = sources_in(road.root / "sdk/ui"), imgui = sources_in(road.root / "sdk/imgui");
    EXPECT_GT(ui, 20u);
    EXPECT_EQ(imgui, 6u);
    EXPECT_EQ(compiled_files(run.output), 3 + sources_in(road.root / "sdk/runtime") + ui + imgui + 1) << run.output;

    // The game keeps a log of its own: two starts leave the launcher's log of the build alone.
    road.play();
    EXPECT_NE(slurp(road.root / "logs/launcher.log").find("[prepare] Done!\n"), std::string::npos);
    EXPECT_NE(slurp(road.root / "logs/tkvp.log").find("[game] window open ("), std::string::npos);

    // Its window: an achievement that the current save unlocks pops up once; the pause menu.
    save_writer::Block block;
    block.counter = 1;
    block.chapter = 2;
    block.level = 3;
    block.members = 4;
    block.team_name = "ROAD";
    const std::vector<uint8_t> save = save_writer::file(save_writer::block(block), save_writer::no_game());
    put(road.root / "saves/road-1.sav", std::string(save.begin(), save.end()));
    put(road.root / "achievements/achievements.json",
        R"({"achievements": [{"id": "first", "name": "On the road", "description": "Save once.",
                              "condition": {"source": "save", "field": "saved"}}]})");
    // the screens stacked at twice their size, the picture these counts were made on
    put(road.root / "tkvp.ini",
        "[game]\nsave = road-1.sav\n[mods]\nenabled = good, broken, gone, example\n[video]\nwide_layout = false\n");
    game = road.play("", {"VK3_GAME_SHOT=1"});
    EXPECT_EQ(game.output, want.output) << slurp(road.root / "game.err");
    EXPECT_EQ(game.code, 0);
    EXPECT_EQ(game.status, want.code);
    ShotColours first = read_shot(road.root / "screenshots");
    EXPECT_EQ(first.accent, 0u);
    EXPECT_GT(first.title, 20u);
    EXPECT_EQ(first.width * 3, first.height * 2) << "stacked, as chosen";
    EXPECT_NE(slurp(road.root / "saves/road-1.achievements.json").find("\"first\""), std::string::npos);
    game = road.play("", {"VK3_GAME_MENU=1", "VK3_GAME_SHOT=1"});
    EXPECT_EQ(game.code, 0);
    EXPECT_EQ(game.status, want.code);
    ShotColours paused = read_shot(road.root / "screenshots");
    EXPECT_GT(paused.accent, 500u);
    EXPECT_EQ(paused.title, 0u);
    // the built-in layout is widescreen, and the window opens that way
    put(road.root / "tkvp.ini", "[game]\nsave = road-1.sav\n[mods]\nenabled = good, broken, gone, example\n");
    game = road.play("", {"VK3_GAME_SHOT=1"});
    EXPECT_EQ(game.code, 0);
    const ShotColours wide = read_shot(road.root / "screenshots");
    EXPECT_EQ(wide.width * 9, wide.height * 16) << wide.width << "x" << wide.height;

    // The mod check: a mod that patches a file of the cartridge and replaces an overlay is fine,
    // and so is the modders' guide's example (a replaced file and a patch); one without mod.ini,
    // whose patch was made for other bytes and whose overlay is too short, and one that is not
    // there, are not; an overlay the game does not have is only a warning.
    fs::create_directories(road.root / "mods/example");
    fs::copy(std::string(VK3_SOURCE_DIR) + "/docs/modding/example", road.root / "mods/example",
             fs::copy_options::recursive);
    put(road.root / "mods/good/mod.ini", "[mod]\nname = Good Road\nversion = 1.0\n");
    put(road.root / "mods/good/overlays/ov000.bin", slurp(kRoad + "/ov000.bin"));
    put(road.root / "mods/broken/overlays/ov000.bin", "short");
    put(road.root / "mods/broken/overlays/ov999.bin", "unused");
    if (make_patches({{(road.root / "mods/good/files/data/readme.txt.bps").string(), "the road test cartridge\n",
                       "a patched road\n"},
                      {(road.root / "mods/broken/files/data/readme.txt.bps").string(), "some other file\n",
                       "a patched road\n"}})) {
        check = road.play("--check-mods");
        EXPECT_EQ(check.code, 0);
        std::map<std::string, launcher::mods::ModEntry> report = launcher::mods::parse_check_report(check.output);
        ASSERT_EQ(report.size(), 4u) << check.output;
        const launcher::mods::ModEntry& example = report["example"];
        EXPECT_TRUE(example.checked);
        EXPECT_EQ(example.files, 2u);
        EXPECT_EQ(example.overlays, 0u);
        EXPECT_TRUE(example.errors.empty() && example.warnings.empty()) << check.output;
        const launcher::mods::ModEntry& good = report["good"];
        EXPECT_TRUE(good.checked);
        EXPECT_EQ(good.files, 1u);
        EXPECT_EQ(good.overlays, 1u);
        EXPECT_TRUE(good.errors.empty() && good.warnings.empty()) << check.output;
        launcher::mods::ModEntry& broken = report["broken"];
        EXPECT_TRUE(broken.checked);
        EXPECT_EQ(broken.overlays, 1u);  // ov999 is no overlay of the game
        std::sort(broken.errors.begin(), broken.errors.end());
        EXPECT_EQ(broken.errors,
                  (std::vector<std::string>{"It has no mod.ini.",
                                            "files/data/readme.txt.bps: the patch is for another version of that "
                                            "file (the original does not match)",
                                            "overlays/ov000.bin is shorter than the game's overlay."}))
            << check.output;
        EXPECT_EQ(broken.warnings,
                  std::vector<std::string>{"overlays/ov999.bin is not an overlay of the game: it is not used."});
        EXPECT_FALSE(report["gone"].checked && report["gone"].errors.empty()) << check.output;
        EXPECT_EQ(report["gone"].errors.size(), 1u) << check.output;
    } else {
        ADD_FAILURE() << "the npm package bps is missing (run tools/setup.sh)";
    }

    // Ready now: a second run builds nothing.
    const fs::file_time_type built = road.game_time();
    run = road.prepare();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.output.find("Recompiling"), std::string::npos) << run.output;
    EXPECT_EQ(road.game_time(), built);

    // A new SDK version builds again; without a resource compiler the game just has no icon.
    put(road.root / "sdk/version.txt", "0.1.1-standin\n");
    fs::remove(road.root / "toolchain/tc-host/bin/x86_64-w64-mingw32-windres.exe");
    run = road.prepare();
    ASSERT_EQ(run.code, 0) << run.output;
    expect_in_order(run.output, {"[prepare] Recompiling", "[prepare] windres failed (-1), no icon:\n",
                                 "[prepare] Done!\n"});
    EXPECT_NE(road.game_time(), built);
    EXPECT_EQ(slurp(road.root / "cache/build.stamp"), "0.1.1-standin tc-host\n");
    EXPECT_EQ(slurp(road.root / "tkvp.exe").find(icon), std::string::npos);
    game = road.play();
    EXPECT_EQ(game.output, want.output) << slurp(road.root / "game.err");
    EXPECT_EQ(game.code, 0);
    EXPECT_EQ(game.status, want.code);

    // A damaged tkvp.pak is still an error: the program does not run.
    const std::string pak = slurp(road.root / "tkvp.pak");
    put(road.root / "tkvp.pak", pak.substr(0, 1000));
    game = road.play();
    EXPECT_NE(game.code, 0);
    EXPECT_EQ(game.status, -1);
    EXPECT_EQ(game.output, "");
    put(road.root / "tkvp.pak", pak);
}

// Each broken piece stops the build with its message and leaves no game behind.
TEST(Road, BrokenPiecesStopTheBuildWithTheirMessages) {
    SKIP_WITHOUT_ROAD();
    Road road;
    ASSERT_GT(road.server.port, 0);
    const std::string template_text = slurp(road.root / "sdk/manifest.tsv");
    struct Row {
        const char* what;
        std::function<void()> brake, mend;
        const char* en;
        const char* pt;  // null: English only (a full compile each time)
        std::string log;
    };
    const std::vector<Row> rows = {
        {"broken template", [&] { put(road.root / "sdk/manifest.tsv", template_text + "modul\tov9\n"); },
         [&] { put(road.root / "sdk/manifest.tsv", template_text); },
         "The recompilation failed. See logs/launcher.log for details.",
         "A recompilação falhou. Veja os detalhes em logs/launcher.log.",
         "[prepare] armlift failed (1):\nerror: bad manifest line: modul\tov9\n"},
        {"runtime source that does not compile",
         [&] { put(road.root / "sdk/runtime/broken.cpp", "int broken() { return missing; }\n"); },
         [&] { fs::remove(road.root / "sdk/runtime/broken.cpp"); },
         "The compilation failed. See logs/launcher.log for details.",
         "A compilação falhou. Veja os detalhes em logs/launcher.log.",
         "[prepare] compile failed:\n" + road.base + "sdk/runtime/broken.cpp:\n"},
        {"missing import library",
         [&] { fs::rename(road.root / "sdk/sdl3/lib/libSDL3.dll.a", road.root / "libSDL3.dll.a"); },
         [&] { fs::rename(road.root / "libSDL3.dll.a", road.root / "sdk/sdl3/lib/libSDL3.dll.a"); },
         "Linking the executable failed. See logs/launcher.log for details.", nullptr, "[prepare] link failed (1):\n"},
    };
    bool first = true;
    for (const Row& row : rows) {
        for (bool pt : {false, true}) {
            if (pt && !row.pt) continue;
            put(road.root / "tkvp.ini", pt ? "[ui]\nlanguage = pt\n" : "[ui]\nlanguage = en\n");
            row.brake();
            // the first run also packs and extracts, so the later ones start at the build
            Outcome run = road.prepare(first ? kRoad + "/road.nds" : "");
            first = false;
            row.mend();
            const std::string where = std::string(row.what) + (pt ? " (pt)\n" : "\n") + run.output;
            EXPECT_EQ(run.code, 1) << where;
            EXPECT_NE(run.output.find(std::string("error: ") + (pt ? row.pt : row.en) + "\n"), std::string::npos)
                << where;
            EXPECT_NE(run.output.find(row.log), std::string::npos) << where;
            EXPECT_FALSE(road.has("tkvp.exe")) << where;
            EXPECT_FALSE(road.has("cache/build.stamp")) << where;
        }
    }
}

// The road as a player in Brazil or Japan has it: the installation and the dump in folders whose
// names the ANSI code page cannot spell, and the launcher started from a third folder, so dsd
// starts there too. The compiler archive holds stand-ins (stand_in.h) for the driver and the
// resource compiler, so this road runs on every platform, under wine too: pack, extract,
// download from 127.0.0.1, check, unpack, armlift, compile, link.
TEST(Road, InFoldersOutsideTheAnsiCodePage) {
    if (kRoad.empty()) GTEST_SKIP() << VK3_ROAD_SKIP;
    using test_support::path_from_utf8;
    using test_support::utf8;
    const fs::path top = make_temp("road-names");
    const fs::path root = top / path_from_utf8("Jogos ção 日本");
    const fs::path dump = top / path_from_utf8("Dumps São João 日本/road ção.nds");
    const fs::path elsewhere = top / "elsewhere";
    const std::string base = utf8(root / "");

    // The compiler: every compile and the link touch their output; the driver notes the
    // command line of the game's main.cpp and reads the link's response file.
    const fs::path tree = top / "tree", site = top / "site";
    stand_in(tree / "tc" / kDriver, {{"if-args-contain", "game/main.cpp", "write", "$here/main.txt", "$*"},
                                     {"if-args-contain", "-static", "cat", "$rsp"},
                                     {"touch", "$out"}});
    stand_in(tree / "tc/bin/x86_64-w64-mingw32-windres.exe", {{"touch", "$out"}});
    fs::create_directories(site);
    test_support::RunResult zip = host_run({"zip", "-q", "-r", hp(site / "tc.zip"), "tc"}, tree);
    ASSERT_EQ(zip.code, 0) << zip.out;
    LoopbackServer server(site);
    ASSERT_GT(server.port, 0);

    fs::create_directories(root);
    fs::copy_file(VK3_ROAD_FRONTEND, root / "vk3-frontend.exe");
    const fs::path sdl = fs::path(VK3_ROAD_FRONTEND).parent_path() / "SDL3.dll";
    if (fs::exists(sdl)) fs::copy_file(sdl, root / "SDL3.dll");  // as the release lays it out
    fs::copy(fs::path(kRoad) / "sdk", root / "sdk", fs::copy_options::recursive);
    put(root / "sdk/toolchain.txt", "url=" + server.url("tc.zip") + "\nsha256=" + sha256sum(site / "tc.zip") +
                                        "\nsize=" + std::to_string(fs::file_size(site / "tc.zip")) + "\ndir=tc\n");
    fs::create_directories(dump.parent_path());
    fs::copy_file(fs::path(kRoad) / "road.nds", dump);
    fs::create_directories(elsewhere);

    Outcome run;
    {
        PlayersDllPath players_path;
        run.code = launcher::run_process({utf8(root / "vk3-frontend.exe"), "--prepare", utf8(dump)}, run.output,
                                         utf8(elsewhere));
    }
    run.output = lf(run.output);
    ASSERT_EQ(run.code, 0) << run.output;
    expect_in_order(run.output, {"[prepare] Checking the dump and creating tkvp.pak\n",
                                 "[prepare] Extracting the game's code\n", "[prepare] Downloading the compiler (",
                                 "[prepare] Checking the download\n", "[prepare] Installing the compiler\n",
                                 "[prepare] Recompiling the game's code (ARM \xE2\x86\x92 C++)\n",
                                 "[prepare] recompiled in ", "[prepare] Compiling the game (",
                                 "[prepare] Linking the executable\n", "[prepare] built " + base + "tkvp.exe in ",
                                 "[prepare] Done!\n"});
    EXPECT_EQ(slurp(root / "cache/modules/arm9/arm9.bin"), slurp(fs::path(kRoad) / "arm9.bin"));
    EXPECT_EQ(slurp(root / "cache/modules/arm9_overlays/ov000.bin"), slurp(fs::path(kRoad) / "ov000.bin"));
    EXPECT_TRUE(fs::exists(root / "toolchain/tc" / kDriver));
    EXPECT_FALSE(fs::exists(root / "toolchain/download.zip"));
    const std::string main = slurp(root / "toolchain/tc/bin/main.txt");
    EXPECT_NE(main.find(" -c " + base + "sdk/game/main.cpp -o " + base + "cache/build/obj/main.o"), std::string::npos)
        << main;
    EXPECT_TRUE(fs::exists(root / "tkvp.exe"));
    EXPECT_EQ(slurp(root / "cache/build.stamp"), "0.1.0-standin tc\n");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    test_support::remove_tree(top);
}
