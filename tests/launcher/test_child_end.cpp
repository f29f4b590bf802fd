// The launcher's end ends the programs it runs. That end is for good in a process, so these
// cases have a program of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "install_kit.h"
#include "kiln/log.h"
#include "loopback_server.h"
#include "process.h"
#include "test_support.h"
#include "update.h"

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

// A release check whose curl the launcher's end stops (the server holds its reply) says that
// it was stopped, not that it failed with nothing to tell.
TEST(ChildProcesses, AReleaseCheckTheEndStopsSaysSo) {
    const fs::path site = make_temp("site"), hold = site / "hold";
    put(site / "latest.json", "{\"tag_name\": \"v9.9.9\"}");
    put(hold, "");
    LoopbackServer server(site, 0, hold);
    ASSERT_GT(server.port, 0);
    test_support::set_env("VK3_UPDATE_API", server.url("latest.json"));
    launcher::update_check_start();
    if (!launcher::child_processes_ending()) {  // else no program starts: the same stop
        ASSERT_EQ(server.read_request(), "GET /latest.json");  // curl waits for the reply
    }
    launcher::end_child_processes();
    for (int i = 0; i < 6000 && launcher::update_snapshot().state == launcher::UpdateState::Checking; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(launcher::update_snapshot().state, launcher::UpdateState::Failed);
    EXPECT_EQ(launcher::update_snapshot().message, "The release check was stopped.");
    const std::string log = slurp(test_support::path_from_utf8(kiln::log_file_path()));
    EXPECT_NE(log.find("[update] check stopped: the launcher is ending"), std::string::npos) << log;
    fs::remove(hold);
    test_support::unset_env("VK3_UPDATE_API");
    fs::remove_all(site);
}
