// The build job in this process. Its installation is the test program's own folder, which
// the build keeps to this program.
#include <chrono>
#include <thread>

#include "install_kit.h"
#include "kiln/hash.h"
#include "job.h"
#include "loopback_server.h"
#include "paths.h"
#include "prepare_cli.h"
#include "stand_in.h"

namespace {

bool wait_until(const std::function<bool()>& condition, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

#ifdef _WIN32
const char* const kTarName = "tar.exe";
#else
const char* const kTarName = "bsdtar";
#endif

// A stopped job's record: canceled, and each of its steps in the log.
void expect_canceled(launcher::Job& job, const std::vector<std::string>& steps) {
    EXPECT_TRUE(job.done);
    EXPECT_FALSE(job.running);
    EXPECT_TRUE(launcher::job_idle(job));
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, "Canceled.");
    EXPECT_EQ(job.step, "Stopped: Canceled.");
    EXPECT_EQ(job.progress, 0);
    ASSERT_EQ(job.log.size(), steps.size() + 1);
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(job.log[i].rfind("\xC2\xBB " + steps[i], 0), 0u) << job.log[i];
    EXPECT_EQ(job.log.back(), "\xC2\xBB Stopped: Canceled.");
}

// An installation whose game needs building, with the compiler described by toolchain.txt.
void needs_building(const fs::path& base, const std::string& url, const std::string& sha, uint64_t size) {
    for (const char* entry : {"sdk", "toolchain", "cache", "tkvp.pak", "tkvp.exe"}) fs::remove_all(base / entry);
    put(base / "sdk/version.txt", "1.0\n");
    put(base / "sdk/toolchain.txt",
        "url=" + url + "\nsha256=" + sha + "\nsize=" + std::to_string(size) + "\ndir=tc\n");
    put(base / "tkvp.pak", "pak");
    put(base / "cache/modules/ok", "1.0\n");
    // armlift's stand-in leaves a mark: the job must not get that far once stopped
    stand_in(base / "sdk/bin/armlift.exe", {{"mkdir", "$2"}, {"write", "$2/a.cpp", "int x;\n"}});
}

}  // namespace

// The answer to curl never comes while the job runs: only killing curl can end the job, and the
// stale archive it was replacing goes too.
TEST(Job, StopDuringTheDownloadEndsItAtOnce) {
    const fs::path base = launcher::paths().base;
    Archive archive;
    const fs::path hold = archive.dir / "hold";
    put(hold, "");
    LoopbackServer server(archive.dir, 0, hold);
    ASSERT_GT(server.port, 0);
    needs_building(base, server.url("llvm.zip"), archive.sha, archive.size);
    put(base / "toolchain/download.zip", "the start of an earlier try");

    launcher::Job job;
    EXPECT_TRUE(launcher::job_idle(job));
    launcher::prepare_start(job, "");
    EXPECT_FALSE(launcher::job_idle(job));
    EXPECT_EQ(server.read_request(), "GET /llvm.zip");  // curl waits for its answer
    launcher::job_stop_and_wait(job);
    fs::remove(hold);
    expect_canceled(job, {"Downloading the compiler ("});
    EXPECT_FALSE(fs::exists(base / "toolchain/download.zip")) << "half a download is no archive";
    EXPECT_FALSE(fs::exists(base / "toolchain/tc"));
    EXPECT_FALSE(fs::exists(base / "cache/build")) << "nothing ran after the stop";

    // The next job finds the compiler and a game built for this SDK: nothing to do but to say so.
    put(base / "toolchain/tc" / kDriver, "driver");
    put(base / "tkvp.exe", "game");
    put(base / "cache/build.stamp", "1.0 tc\n");
    launcher::prepare_start(job, "");
    ASSERT_TRUE(wait_until([&] { return job.done.load(); }, 10));
    EXPECT_TRUE(job.ok);
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.step, "Done!");
    EXPECT_EQ(job.progress, 1);
    EXPECT_EQ(job.log, std::vector<std::string>{"\xC2\xBB Done!"});
}

// tar here is a stand-in that waits as long as its mark exists: only a kill ends it.
TEST(Job, StopDuringTheUnpackingEndsItAtOnce) {
    const fs::path base = launcher::paths().base;
    const fs::path tools = make_temp("tools");
    stand_in(tools / kTarName, {{"touch", "unpacking"}, {"hold", "unpacking"}});
    test_support::set_env("VK3_SYSTEM_TOOLS", test_support::utf8(tools));
    put(base / "archive.zip", "an archive");
    const std::string sha = kiln::sha256_file(test_support::utf8(base / "archive.zip"));
    fs::remove(base / "archive.zip");
    needs_building(base, "http://127.0.0.1:9/llvm.zip", sha, 10);
    put(base / "toolchain/download.zip", "an archive");  // the right one: nothing to download

    launcher::Job job;
    launcher::prepare_start(job, "");
    const bool unpacking = wait_until([&] { return fs::exists(base / "unpacking"); }, 60);
    launcher::job_stop_and_wait(job);
    test_support::unset_env("VK3_SYSTEM_TOOLS");
    ASSERT_TRUE(unpacking);
    EXPECT_TRUE(fs::exists(base / "unpacking")) << "tar was stopped, it did not end";
    fs::remove(base / "unpacking");
    expect_canceled(job, {"Installing the compiler"});
    EXPECT_FALSE(fs::exists(base / "toolchain/.unpacking"));
    EXPECT_TRUE(fs::exists(base / "toolchain/download.zip")) << "a whole archive stays for the next try";
    EXPECT_FALSE(fs::exists(base / "cache/build"));
    fs::remove_all(tools);
}

// The Recompile link's job: in an installation that is ready, it builds all the same.
TEST(Job, ARebuildBuildsAReadyGame) {
    const fs::path base = launcher::paths().base;
    needs_building(base, "http://127.0.0.1:9/llvm.zip", "", 0);
    put(base / "toolchain/tc" / kDriver, "driver");
    put(base / "tkvp.exe", "game");
    put(base / "cache/build.stamp", "1.0 tc\n");
    // armlift fails on purpose: that it ran is what tells
    stand_in(base / "sdk/bin/armlift.exe", {{"write", "$here/armlift-ran", "yes"}, {"exit", "1"}});
    for (bool rebuild : {false, true}) {
        fs::remove(base / "sdk/bin/armlift-ran");
        launcher::Job job;
        launcher::prepare_start(job, "", rebuild);
        ASSERT_TRUE(wait_until([&] { return job.done.load(); }, 60));
        EXPECT_EQ(fs::exists(base / "sdk/bin/armlift-ran"), rebuild) << rebuild;
        EXPECT_EQ(job.ok, !rebuild) << job.error;
        EXPECT_EQ(job.step, rebuild ? "Stopped: " + job.error : "Done!");
    }
    EXPECT_EQ(slurp(base / "tkvp.exe"), "game") << "a failed rebuild keeps the game";
}

TEST(Job, FirstLines) {
    struct Row {
        const char* text;
        const char* lines;
    } rows[] = {{"", ""},
                {"one", "one\n"},
                {"one\n", "one\n"},
                {"a\nb\nc\nd\n", "a\nb\nc\n"},
                {"a\r\nb", "a\r\nb\n"},
                {"\n\n\n\n", "\n\n\n"}};
    for (const Row& row : rows) EXPECT_EQ(launcher::first_lines(row.text, 3), row.lines) << row.text;
}

TEST(PrepareCli, ProgressLinesEveryTenPercent) {
    struct Row {
        std::vector<int> readings;
        std::vector<int> logged;
    } rows[] = {{{5, 12, 18, 25}, {12, 25}},
                {{-1, 7, 31}, {31}},
                {{0, 9, 10, 10, 19, 20}, {10, 20}},
                {{40, -1, 45, 100}, {40, 45, 100}},
                {{50, -1, 5}, {50}}};
    for (const Row& row : rows) {
        std::vector<int> logged;
        int previous = -1;
        for (int reading : row.readings) {
            if (launcher::progress_line_due(previous, reading)) logged.push_back(reading);
            previous = reading;
        }
        EXPECT_EQ(logged, row.logged);
    }
}
