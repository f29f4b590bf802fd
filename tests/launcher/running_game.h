#pragma once
// A process named like the game (launcher::game_process_name(), this test program's own name for
// it): the process-runner helper copied under that name, running until stop() or the object goes
// away.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process.h"
#include "test_support.h"

struct RunningGame {
    std::filesystem::path dir = test_support::make_temp_folder("game");
    std::filesystem::path hold = dir / "hold";
    std::atomic<bool> ended{false};
    bool started = false;

    RunningGame() {
        const std::filesystem::path program = dir / launcher::game_process_name();
        std::filesystem::copy_file(VK3_PROC_HELPER, program);
        std::ofstream(hold) << "hold";
        started = launcher::start_process(
            {test_support::utf8(program), "hold", test_support::utf8(hold)}, test_support::utf8(dir),
            [this](int) { ended = true; });
    }
    void stop() {
        std::error_code ec;
        std::filesystem::remove(hold, ec);
        for (int i = 0; started && i < 1500 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~RunningGame() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;
};
