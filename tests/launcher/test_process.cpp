// The process runner against a real child program.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <system_error>
#include <thread>

#include "copy_over.h"
#include "kiln/files.h"
#include "process.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kHelper = VK3_PROC_HELPER;

// Waits for a file a child makes (a minute at most, far beyond any start): whether it came.
bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// wine may still hold an ended child's working folder for a moment
void remove_folder(const fs::path& dir) {
    std::error_code ec;
    for (int i = 0; i < 300 && (fs::remove_all(dir, ec), ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ec) << ec.message();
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
// wine starts processes slowly: fewer quick runs
constexpr int kQuickRuns = 3;
// A process handle that nobody waits for holds no slot: there is nothing to count.
int zombie_children() { return 0; }
#else
constexpr bool kWindows = false;
const char* const kExe = "";
constexpr int kQuickRuns = 20;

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

namespace {

// A path as a message names it: one separator throughout, the platform's.
std::string one_separator(std::string path) {
    if (kWindows) std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace

TEST(RunProcess, MissingProgramReplacesOutput) {
    std::string out = "earlier text";
    EXPECT_EQ(launcher::run_process({"/nonexistent/dir/tool.exe", "x"}, out, ""), -1);
    // with the system's reason
    const std::string start = "cannot start " + one_separator("/nonexistent/dir/tool.exe") + ": ";
    ASSERT_EQ(out.rfind(start, 0), 0u) << out;
    if (!kWindows) {
        EXPECT_EQ(out.substr(start.size()), std::generic_category().message(ENOENT));
    }
    EXPECT_GT(out.size(), start.size()) << out;
}

TEST(RunProcess, AFileThatIsNoProgramIsNamedInTheReason) {
    // The system's reason has a placeholder for the program (Windows' "%1"): the player reads
    // the program's name there, never the placeholder.
    test_support::TempFolder dir("noexe ção 日本");
    const std::string file = dir / "Jogos ção 日本/não é programa 日本.exe";
    fs::create_directories(test_support::path_from_utf8(file).parent_path());
    std::ofstream(test_support::path_from_utf8(file)) << "hello\n";
    std::string out;
    EXPECT_EQ(launcher::run_process({file, "x"}, out, ""), -1);
    const std::string start = "cannot start " + one_separator(file) + ": ";
    ASSERT_EQ(out.rfind(start, 0), 0u) << out;
    const std::string reason = out.substr(start.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
    if (kWindows) {
        EXPECT_NE(reason.find("não é programa 日本.exe"), std::string::npos) << reason;
    }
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
    remove_folder(dir);
}

TEST(RunProcess, ChildrenHoldNoCopyOfTheParentsFiles) {
    // A file the launcher has open while a child starts is renamed once the launcher closed
    // it: on Windows an inherited handle would keep it open for as long as the child runs.
    fs::path dir = temp_dir();
    FILE* held = kiln::open_file(dir / "held.txt", "wb");
    ASSERT_NE(held, nullptr);
    std::fputs("held", held);
    std::ofstream(dir / "hold") << "hold";
    std::string out;
    std::thread child([&] { launcher::run_process({kHelper, "hold", (dir / "hold").string(), (dir / "mark").string()}, out, ""); });
    const bool running = wait_for_file(dir / "mark");
    std::fclose(held);
    std::error_code ec;
    fs::rename(dir / "held.txt", dir / "moved.txt", ec);
    fs::remove(dir / "hold");
    child.join();
    EXPECT_TRUE(running);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(out, "released\n");
    fs::remove_all(dir);
}

TEST(RunProcess, ParallelRunsDoNotWaitForEachOther) {
    // Eight children held at once all run together; quick children started meanwhile come back
    // while all eight are still held, as no run waits for another (nor for a child that
    // inherited its pipe). No clock: the held children end only when the test lets them.
    fs::path dir = temp_dir();
    std::ofstream(dir / "hold") << "hold";
    std::vector<std::thread> threads;
    std::atomic<int> ended{0}, released{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            std::string out;
            const std::string mark = (dir / ("mark" + std::to_string(i))).string();
            if (launcher::run_process({kHelper, "hold", (dir / "hold").string(), mark}, out, "") == 0 && out == "released\n")
                ++released;
            ++ended;
        });
    int running = 0;
    while (running < 8 && wait_for_file(dir / ("mark" + std::to_string(running)))) ++running;
    EXPECT_EQ(running, 8) << "held children running at once";
    for (int i = 0; i < kQuickRuns; ++i) {
        std::string out;
        EXPECT_EQ(launcher::run_process({kHelper, "echo", "quick"}, out, ""), 0);
        EXPECT_EQ(out, "[quick]\n");
    }
    EXPECT_EQ(ended, 0) << "a quick run waited for a held one";
    fs::remove(dir / "hold");
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(released, 8);
    fs::remove_all(dir);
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
    // The check looks for this program's own name for the game (own_game_name.cpp), in any case.
    const std::string own = launcher::game_process_name();
    ASSERT_NE(own, "tkvp.exe");
    std::string upper = own;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    fs::path dir = temp_dir();
    const fs::path hold = dir / "hold";
    auto run_held = [&](const std::string& name, const std::function<void()>& while_running) {
        copy_over(kHelper, dir / name);
        std::ofstream(hold) << "hold";
        std::atomic<bool> ended{false};
        ASSERT_TRUE(launcher::start_process({(dir / name).string(), "hold", hold.string()}, "", [&](int) { ended = true; }));
        while_running();
        EXPECT_FALSE(ended) << name;
        fs::remove(hold);
        while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    for (const std::string& name : {own, upper}) {
        EXPECT_FALSE(launcher::game_process_running());
        run_held(name, [&] { EXPECT_TRUE(launcher::game_process_running()) << name; });
        EXPECT_FALSE(launcher::game_process_running()) << name << " after it was reaped";
    }
    // another name does not count, the game's own name included
    for (const std::string& name : {"x" + own, std::string("tkvp.exe")})
        run_held(name, [&] { EXPECT_FALSE(launcher::game_process_running()) << name; });
    // the callback hears the exit code
    std::atomic<int> code{-1};
    ASSERT_TRUE(launcher::start_process({kHelper, "exit", "7"}, "", [&](int c) { code = c; }));
    while (code < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(code, 7);
    fs::remove_all(dir);
}

TEST(StartProcess, TheGamesNameUnlessATestChoseItsOwn) {
    const std::string own = launcher::game_process_name();
    test_support::unset_env("VK3_GAME_PROCESS");
    EXPECT_EQ(launcher::game_process_name(), "tkvp.exe");
    test_support::set_env("VK3_GAME_PROCESS", "");
    EXPECT_EQ(launcher::game_process_name(), "tkvp.exe");
    test_support::set_env("VK3_GAME_PROCESS", own);
    EXPECT_EQ(launcher::game_process_name(), own);
}

TEST(StartProcess, FailsForAMissingProgramAndReapsWithoutCallback) {
    bool called = false;
    EXPECT_FALSE(launcher::start_process({"/nonexistent/tkvp.exe"}, "", [&](int) { called = true; }));
    EXPECT_FALSE(called);
    // Without a callback it returns while the child still runs (the child waits for the test),
    // and the ended child leaves nothing behind.
    fs::path dir = temp_dir();
    std::ofstream(dir / "hold") << "hold";
    ASSERT_TRUE(launcher::start_process({kHelper, "hold", (dir / "hold").string(), (dir / "mark").string()}, "", {}));
    ASSERT_TRUE(wait_for_file(dir / "mark"));
    const int pid = std::atoi(slurp(dir / "mark").c_str());
    fs::remove(dir / "hold");
    if (!kWindows) {
        // the entry of an ended child stays until it is waited for
        const fs::path entry = "/proc/" + std::to_string(pid);
        for (int i = 0; i < 6000 && fs::exists(entry); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(entry)) << "never reaped";
        EXPECT_EQ(zombie_children(), 0);
    }
    remove_folder(dir);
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
