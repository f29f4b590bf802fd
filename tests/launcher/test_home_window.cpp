// The launcher window at its default size (1040 x 640) in this process: a real offscreen SDL
// window with the software renderer, which has no vertical sync of its own here.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>

#include "folder_lock.h"
#include "frame_pace.h"
#include "install_kit.h"
#include "kiln/language.h"
#include "kiln/ui.h"
#include "paths.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "shell_window_suite.h"
#include "test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const fs::path kBase = launcher::paths().base;

class HomeWindow : public ShellWindowSuite<640> {
protected:
    FolderLock lock_;
    void SetUp() override {
        put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
        launcher::settings_load();
        kiln::set_language(kiln::Language::en);
        launcher::Shell& s = launcher::shell();
        s.screen = launcher::kPageHome;
        s.quit = s.hidden = false;
    }
    // Draws frames through the loop until the screenshot hook has saved the 60th; seconds taken.
    static double run_to_shot(const std::string& name, int frames_before = 0) {
        launcher::Shell& s = launcher::shell();
        s.shot = (kBase / name).string();
        s.shot_frames = frames_before;
        auto start = std::chrono::steady_clock::now();
        launcher::run_loop();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s.quit = false;
        s.shot.clear();
        return seconds;
    }
    // The first ImGui window whose name holds part.
    static ImGuiWindow* window_named(const char* part) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find(part) != std::string::npos && w->WasActive) return w;
        return nullptr;
    }
};

}  // namespace

// An idle launcher draws no faster than the display refreshes, even without vertical sync.
TEST_F(HomeWindow, FramesFollowTheDisplaysRefreshRate) {
    launcher::Shell& s = launcher::shell();
    const double hz = launcher::refresh_rate(s.window);
    ASSERT_GT(hz, 1.0);
    // a small window draws its frames in far less than a refresh, even on a busy machine
    SDL_SetWindowSize(s.window, 160, 120);
    run_to_shot("warm.bmp", 50);
    const double seconds = run_to_shot("paced.bmp");
    SDL_SetWindowSize(s.window, 1040, 640);
    run_to_shot("warm.bmp", 58);
    EXPECT_GE(seconds, 59.0 / hz * 0.97) << hz << " Hz";
    EXPECT_LT(seconds, (60.0 / hz * 4 + 2) * test_support::kSlowdown) << "paced, not stalled";
}

// A job that failed at the default window size: the error and a Details log that shows a page
// of lines, not a sliver, with the whole menu still there.
TEST_F(HomeWindow, TheDetailsOfAFailedJobAreReadable) {
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "url=file://" + (kBase / "nowhere/llvm.zip").string() + "\nsha256=" +
                                         std::string(64, '0') + "\nsize=1000\ndir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    launcher::Shell& s = launcher::shell();
    launcher::prepare_start(s.job, "");
    launcher::job_stop_and_wait(s.job);
    ASSERT_FALSE(s.job.ok);
    for (int i = 1; i <= 30; ++i)
        s.job.add_log("game/main.cpp:" + std::to_string(i) + ": error: a line of the compiler's output");

    run_to_shot("failed.bmp", 57);
    ImGuiWindow* status = window_named("/status_");
    ASSERT_NE(status, nullptr);
    status->StateStorage.SetInt(status->GetID("Details###details"), 1);  // the player opens Details
    run_to_shot("details.bmp", 57);

    ImGuiWindow* log = window_named("/log_");
    ASSERT_NE(log, nullptr) << "Details is open";
    const float line = ImGui::GetTextLineHeightWithSpacing();
    EXPECT_GE(log->OuterRectClipped.GetHeight(), 10 * line) << "lines of the log in view";
    EXPECT_LE(log->OuterRectClipped.Max.y, 640 - ImGui::GetFrameHeight()) << "above the bottom row";
    EXPECT_GE(log->OuterRectClipped.Min.x, 1040 / 2) << "beside the menu, not over it";
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "toolchain", "nowhere"}) fs::remove_all(kBase / gone);
}

// What the home page says of a game that ended with an error reads whole at the default window
// size, in both languages, above the menu.
TEST_F(HomeWindow, AGameFailureReadsWholeAboveTheMenu) {
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    put(kBase / "tkvp.exe", "game");
    put(kBase / "cache/build.stamp", "1.0 tc\n");
    launcher::Shell& s = launcher::shell();
    for (bool damaged : {true, false}) {
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(language);
            s.game_failed = 1;
            s.game_pak_damaged = damaged;
            run_to_shot("failure.bmp", 57);
            ImGuiWindow* status = window_named("/status_");
            ASSERT_NE(status, nullptr);
            const float line = ImGui::GetTextLineHeight();
            EXPECT_GE(status->ContentSize.y, 2 * line) << "the message is there";
            EXPECT_LE(status->ContentSize.y, status->InnerRect.GetHeight()) << "and not cut off";
            EXPECT_LE(status->OuterRectClipped.Max.y, 640 - 7 * 1.45f * 18) << "above the menu";
        }
    }
    s.game_failed = 0;
    kiln::set_language(kiln::Language::en);
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "tkvp.exe"}) fs::remove_all(kBase / gone);
}
