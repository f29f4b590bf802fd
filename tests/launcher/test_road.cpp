// The whole road on real ARM code: a cartridge whose ARM9 program and overlay the ARM cross
// compiler built goes through vk3-frontend --prepare on a fresh installation (pack, extract,
// compiler archive from a server on 127.0.0.1, armlift, the parallel compile and the link by
// the host compiler behind the toolchain's stand-ins); the game it builds must print what
// qemu-arm prints for the same program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install_kit.h"
#include "loopback_server.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

const std::string kRoad = VK3_ROAD_DIR;

struct Outcome {
    int code = 0;
    std::string output;
};

#define SKIP_WITHOUT_ROAD()                                                                  \
    if (kRoad.empty()) GTEST_SKIP() << "arm-none-eabi-gcc or qemu-arm missing: no road test"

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
    // The game's standard output alone; what it logs goes to game.err.
    Outcome play(const std::string& arg = "") const {
        Outcome run;
        run.code = launcher::run_process({"/bin/sh", "-c", "exec \"$0\" $1 2>\"$2\"", (root / "tkvp.exe").string(), arg,
                                          (root / "game.err").string()},
                                         run.output, "");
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
                                 "[prepare] recompiled in ", "[prepare] Compiling the game (", " cores)\n",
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
    EXPECT_EQ(game.code, want.code);
    Outcome check = road.play("--check-mods");
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.output, "");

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
    EXPECT_EQ(game.code, want.code);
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
