// The game is a console program started with no creation flags: started as the launcher starts
// it, a program built like it with the SDK's console code shows no console window beside it.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "install_kit.h"
#include "process.h"
#include "test_support.h"

namespace {

#ifdef _WIN32
// Waits for done (a minute at most, far beyond any start or close): whether it came true.
bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The visible top-level windows whose title holds part (a console window's title is the path of
// the program it was made for).
int windows_titled(const std::wstring& part) {
    struct Search {
        std::wstring part;
        int found = 0;
    } search{part};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(data);
            wchar_t title[1024] = {};
            if (IsWindowVisible(window) && GetWindowTextW(window, title, 1024) > 0 &&
                std::wstring(title).find(s.part) != std::wstring::npos)
                ++s.found;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
#endif

}  // namespace

TEST(GameConsole, StartedAsTheLauncherStartsTheGameItShowsNoConsoleWindow) {
#ifndef _WIN32
    GTEST_SKIP() << "a POSIX program gets no terminal of its own";
#else
    const fs::path top = make_temp("console");
    const fs::path dir = top / test_support::path_from_utf8("Jogos ção 日本");
    fs::create_directories(dir);
    const fs::path exe = dir / "tkvp-console.exe";
    fs::copy_file(VK3_CONSOLE_CHILD, exe);
    const fs::path report = dir / "report.txt", go = dir / "report.txt.go";
    // The launcher is a window program and has no console for the game to share: neither may
    // this test (ctest takes its output through pipes, which stay).
    FreeConsole();
    bool shown = false;  // whether this desktop shows the console the system makes for it
    for (bool keep : {true, false}) {
        fs::remove(report);
        fs::remove(go);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(launcher::start_process({test_support::utf8(exe), "report.txt", keep ? "keep" : "leave"},
                                            test_support::utf8(dir), [ended](int) { *ended = true; }));
        const bool reported = wait_for([&] { return fs::exists(report); });
        const std::string said = reported ? slurp(report) : "";
        bool window = false, gone = false;
        if (keep) {
            // as the game was before: the console and its window stay for the program's life
            window = said == "window=1\n" && wait_for([] { return windows_titled(L"tkvp-console") > 0; });
        } else {
            gone = wait_for([] { return windows_titled(L"tkvp-console") == 0; });
        }
        put(go, "");
        EXPECT_TRUE(wait_for([&] { return ended->load(); })) << "the program did not end";
        ASSERT_TRUE(reported) << "no report";
        if (keep) {
            shown = window;
            // the next program must not see this one's window
            EXPECT_TRUE(wait_for([] { return windows_titled(L"tkvp-console") == 0; }));
        } else {
            EXPECT_EQ(said, "window=0\n");
            EXPECT_TRUE(gone) << "a console window stands beside the program";
        }
    }
    fs::remove_all(top);
    if (!shown) GTEST_SKIP() << "this desktop shows no console windows: only the program's own view was checked";
#endif
}
