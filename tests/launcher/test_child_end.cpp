// The launcher's end ends the programs it runs. That end is for good in a process, so these
// cases have a program of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kHelper = VK3_PROC_HELPER;

bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// A stop request ends one program at once; the end of the launcher ends all of them and lets no
// new one start, while a program started to run on its own (the game) is left alone.
TEST(ChildProcesses, AStopEndsOneProgramTheLaunchersEndAllOfThem) {
    const fs::path dir = test_support::make_temp_folder("children");  // the helper takes narrow arguments
    const fs::path held = dir / "held";
    std::ofstream(held) << "";

    std::atomic<bool> stop{false};
    std::string stopped_out;
    int stopped = 0;
    std::thread one([&] {
        stopped = launcher::run_process({kHelper, "hold", test_support::utf8(held), test_support::utf8(dir / "one")},
                                        stopped_out, "", [&] { return stop.load(); });
    });
    ASSERT_TRUE(wait_for_file(dir / "one"));
    stop = true;
    one.join();
    EXPECT_EQ(stopped, launcher::kStopped) << stopped_out;
    EXPECT_EQ(stopped_out.find("released"), std::string::npos);

    // the game's stand-in, which outlives the launcher
    std::atomic<bool> game_ended{false};
    ASSERT_TRUE(launcher::start_process({kHelper, "hold", test_support::utf8(held), test_support::utf8(dir / "game")},
                                        "", [&](int) { game_ended = true; }));
    std::string outs[2];
    int codes[2] = {0, 0};
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path mark = dir / ("run" + std::to_string(i));
        runs[i] = std::thread([&, i, mark] {
            codes[i] = launcher::run_process({kHelper, "hold", test_support::utf8(held), test_support::utf8(mark)}, outs[i], "");
        });
        ASSERT_TRUE(wait_for_file(mark));
    }
    ASSERT_TRUE(wait_for_file(dir / "game"));
    launcher::end_child_processes();  // kills both and waits for them
    for (std::thread& t : runs) t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(codes[i], launcher::kStopped) << outs[i];
        EXPECT_EQ(outs[i].find("released"), std::string::npos) << outs[i];
    }

    std::string late = "as it was";
    EXPECT_EQ(launcher::run_process({kHelper, "echo", "x"}, late, ""), launcher::kStopped);
    EXPECT_EQ(late, "as it was") << "nothing started";

    EXPECT_FALSE(game_ended) << "the game runs on";
    fs::remove(held);
    for (int i = 0; i < 6000 && !game_ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(game_ended);
    std::error_code ec;
    for (int i = 0; i < 50 && (fs::remove_all(dir, ec), ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
