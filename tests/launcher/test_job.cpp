// The build job in this process. Its installation is the test program's own folder, which
// the build keeps to this program.
#include <chrono>
#include <thread>

#include "install_kit.h"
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

std::string step_of(launcher::Job& job) {
    std::lock_guard<std::mutex> lock(job.mutex);
    return job.step;
}

}  // namespace

TEST(Job, StopDuringTheDownloadLetsTheToolsFinishThenEndsCanceled) {
    const fs::path base = launcher::paths().base;
    for (const char* entry : {"sdk", "toolchain", "cache", "tkvp.pak", "tkvp.exe"}) fs::remove_all(base / entry);
    Archive archive;
    // the answer waits until the job was asked to stop: the job is in its download meanwhile
    const fs::path hold = archive.dir / "hold";
    put(hold, "");
    LoopbackServer server(archive.dir, 0, hold);
    ASSERT_GT(server.port, 0);
    put(base / "sdk/version.txt", "1.0\n");
    put(base / "sdk/toolchain.txt", "url=" + server.url("llvm.zip") + "\nsha256=" + archive.sha + "\nsize=" +
                                        std::to_string(archive.size) + "\ndir=tc\n");
    put(base / "tkvp.pak", "pak");
    put(base / "cache/modules/ok", "1.0\n");
    // armlift's stand-in writes one source; the compile phase must not start on it
    stand_in(base / "sdk/bin/armlift.exe", {{"mkdir", "$2"}, {"write", "$2/a.cpp", "int x;\n"}});

    launcher::Job job;
    EXPECT_TRUE(launcher::job_idle(job));
    launcher::prepare_start(job, "");
    EXPECT_FALSE(launcher::job_idle(job));
    const bool downloading = wait_until([&] { return step_of(job).rfind("Downloading the compiler (", 0) == 0; }, 60);
    std::thread release([&] {
        while (!job.cancel) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fs::remove(hold);
    });
    launcher::job_stop_and_wait(job);
    release.join();
    ASSERT_TRUE(downloading);
    EXPECT_TRUE(job.done);
    EXPECT_FALSE(job.running);
    EXPECT_TRUE(launcher::job_idle(job));
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, "Canceled.");
    EXPECT_EQ(job.step, "Stopped: Canceled.");
    EXPECT_EQ(job.progress, 0);
    // the download, its check and the unpacking ran to their end all the same
    EXPECT_TRUE(fs::exists(base / "toolchain/tc" / kDriver));
    EXPECT_FALSE(fs::exists(base / "toolchain/download.zip"));
    // and so did the recompiler, but no source was compiled and the work folder stays
    EXPECT_TRUE(fs::exists(base / "cache/build/gen/a.cpp"));
    EXPECT_TRUE(fs::is_empty(base / "cache/build/obj"));
    EXPECT_FALSE(fs::exists(base / "tkvp.exe"));
    ASSERT_EQ(job.log.size(), 6u);
    EXPECT_EQ(job.log[0].rfind("\xC2\xBB Downloading the compiler (", 0), 0u) << job.log[0];
    EXPECT_EQ(job.log[1], "\xC2\xBB Checking the download");
    EXPECT_EQ(job.log[2], "\xC2\xBB Installing the compiler");
    EXPECT_EQ(job.log[3], "\xC2\xBB Recompiling the game's code (ARM \xE2\x86\x92 C++)");
    EXPECT_EQ(job.log[4].rfind("\xC2\xBB Compiling the game (2 files, ", 0), 0u) << job.log[4];
    EXPECT_EQ(job.log[5], "\xC2\xBB Stopped: Canceled.");

    // The next job finds the compiler and a game built for this SDK: nothing to do but to say so.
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
