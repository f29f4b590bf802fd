// The process runner against a real child program.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "copy_over.h"
#include "kiln/files.h"
#include "process.h"
#include "test_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kHelper = VK3_PROC_HELPER;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path temp_dir() {
    std::random_device random;
    for (;;) {
        fs::path dir = fs::temp_directory_path() / ("vk3-proc-" + std::to_string(random()));
        if (fs::create_directory(dir)) return dir;
    }
}

#if defined(_WIN32)
constexpr bool kWindows = true;
const char* const kExe = ".exe";
// wine takes up to a second to start a process on a busy machine
constexpr double kStart = 2.5;
constexpr int kSleep = 6000, kQuickRuns = 3;
// A process handle that nobody waits for holds no slot: there is nothing to count.
int zombie_children() { return 0; }
#else
constexpr bool kWindows = false;
const char* const kExe = "";
constexpr double kStart = 0.5;
constexpr int kSleep = 1500, kQuickRuns = 20;

// Children of this process that ended but were never waited for.
int zombie_children() {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.empty() || !isdigit(static_cast<unsigned char>(name[0]))) continue;
        FILE* file = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!file) continue;
        char buffer[512] = {};
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        std::string stat(buffer, n);
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z' && ppid == test_support::process_id())
            ++count;
    }
    return count;
}
#endif

}  // namespace

TEST(RunProcess, PassesArgumentsUnchanged) {
    std::string out;
    ASSERT_EQ(launcher::run_process({kHelper, "echo", "", "a b", "-x", "q\"uote\\", "tab\there", "line\nbreak"}, out, ""), 0);
    EXPECT_EQ(out, "[]\n[a b]\n[-x]\n[q\"uote\\]\n[tab\there]\n[line\nbreak]\n");
}

TEST(RunProcess, CapturesBothStreamsBeyondAPipeBufferAfterExistingText) {
    std::string out = "123|";
    ASSERT_EQ(launcher::run_process({kHelper, "flood", "300000"}, out, ""), 0);
    ASSERT_EQ(out.size(), 4u + 600000u);
    EXPECT_EQ(out.compare(0, 4, "123|"), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'o'), 300000);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'e'), 300000);
}

TEST(RunProcess, ExitCodesAndSilentChildren) {
    for (int code : {0, 1, 3, 127, 255}) {
        std::string out = "kept";
        EXPECT_EQ(launcher::run_process({kHelper, "exit", std::to_string(code)}, out, ""), code);
        EXPECT_EQ(out, "kept");
    }
}

TEST(RunProcess, StandardInputIsEmpty) {
    std::string out;
    ASSERT_EQ(launcher::run_process({kHelper, "stdin"}, out, ""), 0);
    EXPECT_EQ(out, "0\n");
}

TEST(RunProcess, MissingProgramReplacesOutput) {
    std::string out = "earlier text";
    EXPECT_EQ(launcher::run_process({"/nonexistent/dir/tool.exe", "x"}, out, ""), -1);
    EXPECT_EQ(out, "cannot start /nonexistent/dir/tool.exe");
}

TEST(RunProcess, RunsInTheGivenFolder) {
    fs::path dir = temp_dir();
    std::string out;
    ASSERT_EQ(launcher::run_process({kHelper, "cwd"}, out, dir.string()), 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_TRUE(fs::equivalent(out, dir)) << out;
    if (!kWindows) {
        // a relative program path is looked up from the child's working folder (on Windows
        // from the parent's, which is why every caller passes a full path)
        out.clear();
        fs::copy_file(kHelper, dir / "helper");
        EXPECT_EQ(launcher::run_process({"./helper", "echo", "here"}, out, dir.string()), 0);
        EXPECT_EQ(out, "[here]\n");
    }
    // wine may still hold the ended child's working folder for a moment
    std::error_code ec;
    for (int i = 0; i < 50 && (fs::remove_all(dir, ec), ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ec) << ec.message();
}

TEST(RunProcess, ChildrenHoldNoCopyOfTheParentsFiles) {
    // A file the launcher has open while a child starts is renamed once the launcher closed
    // it: on Windows an inherited handle would keep it open for as long as the child runs.
    fs::path dir = temp_dir();
    FILE* held = kiln::open_file(dir / "held.txt", "wb");
    ASSERT_NE(held, nullptr);
    std::fputs("held", held);
    std::string out;
    std::thread child([&] { launcher::run_process({kHelper, "sleep", "1500"}, out, ""); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fclose(held);
    std::error_code ec;
    fs::rename(dir / "held.txt", dir / "moved.txt", ec);
    child.join();
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(out, "slept\n");
    fs::remove_all(dir);
}

TEST(RunProcess, ParallelRunsDoNotWaitForEachOther) {
    // Eight sleepers at once take about one sleep, not eight; a quick child started while they
    // run returns at once, because no sleeper inherited its pipe.
    Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            std::string out;
            if (launcher::run_process({kHelper, "sleep", std::to_string(kSleep)}, out, "") == 0 && out == "slept\n")
                ++ok;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < kQuickRuns; ++i) {
        Clock::time_point quick = Clock::now();
        std::string out;
        EXPECT_EQ(launcher::run_process({kHelper, "echo", "quick"}, out, ""), 0);
        EXPECT_LT(seconds_since(quick), kStart);
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ok, 8);
    EXPECT_LT(seconds_since(start), kSleep / 1000.0 + 2.5);
}

TEST(RunProcess, EndsWithTheProgramNotWithWhatItLeftRunning) {
    // The helper leaves a process behind that shares its output until `held` goes away: the
    // reading ends with the helper itself, with all it wrote, on every platform.
    fs::path dir = temp_dir();
    const fs::path held = dir / "held";
    std::FILE* marker = kiln::open_file(held, "wb");
    ASSERT_NE(marker, nullptr);
    std::fclose(marker);
    std::string out = "before|";
    EXPECT_EQ(launcher::run_process({kHelper, "leave", held.string()}, out, ""), 0);
    EXPECT_EQ(out, "before|left\n");
    fs::remove(held);  // the process left behind ends now
    std::error_code ec;
    for (int i = 0; i < 50 && (fs::remove_all(dir, ec), ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(StartProcess, CallbackAfterTheEndAndGameDetection) {
    fs::path dir = temp_dir();
    for (const char* name : {"tkvp.exe", "TKVP.EXE"}) {
        copy_over(kHelper, dir / name);
        EXPECT_FALSE(launcher::game_process_running());
        std::atomic<bool> ended{false};
        ASSERT_TRUE(launcher::start_process({(dir / name).string(), "sleep", "800"}, "", [&] { ended = true; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(launcher::game_process_running()) << name;
        EXPECT_FALSE(ended);
        for (int i = 0; i < 100 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(ended);
        EXPECT_FALSE(launcher::game_process_running()) << name << " after it was reaped";
    }
    // another name does not count
    fs::copy_file(kHelper, dir / "tkvp2.exe");
    std::atomic<bool> ended{false};
    ASSERT_TRUE(launcher::start_process({(dir / "tkvp2.exe").string(), "sleep", "300"}, "", [&] { ended = true; }));
    EXPECT_FALSE(launcher::game_process_running());
    while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove_all(dir);
}

TEST(StartProcess, FailsForAMissingProgramAndReapsWithoutCallback) {
    bool called = false;
    EXPECT_FALSE(launcher::start_process({"/nonexistent/tkvp.exe"}, "", [&] { called = true; }));
    EXPECT_FALSE(called);
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(launcher::start_process({kHelper, "exit", "0"}, "", {}));
    EXPECT_LT(seconds_since(start), kStart);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(zombie_children(), 0);
}

TEST(SystemTool, CurlAndAZipReadingTar) {
    std::string curl = launcher::system_tool("curl"), tar = launcher::system_tool("tar");
    EXPECT_EQ(fs::path(curl).filename(), std::string("curl") + kExe);
    EXPECT_EQ(fs::path(tar).filename(), kWindows ? "tar.exe" : "bsdtar");
    EXPECT_TRUE(fs::path(curl).is_absolute());
    if (kWindows && !fs::exists(tar)) GTEST_SKIP() << "no tar.exe in this Windows system folder";
    std::string out;
    EXPECT_EQ(launcher::run_process({tar, "--version"}, out, ""), 0) << out;
    EXPECT_NE(out.find("libarchive"), std::string::npos);
}
