// The launcher window at its default size (1040 x 640) in this process: a real offscreen SDL
// window with the software renderer, which has no vertical sync of its own here.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "../ui/ui_test_window.h"
#include "build_lock.h"
#include "file_lock.h"
#include "folder_lock.h"
#include "frame_pace.h"
#include "copy_over.h"
#include "install_kit.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/ui.h"
#include "loopback_server.h"
#include "paths.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "shell_window.h"
#include "shell_window_suite.h"
#include "stand_in.h"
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
    // One frame of the home page; the text it drew.
    static std::string home_text() {
        launcher::Shell& s = launcher::shell();
        kiln::ui::begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::LogToBuffer();
        launcher::home_page(s.window);
        std::string text = ui_test::Window::logged();
        ImGui::End();
        kiln::ui::end_frame(s.renderer);
        return text;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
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

// After a stop the result stays where the job showed it, below the titles and off the emblem,
// together with what the first menu entry will do; the Details log opens beside the menu and
// wraps its lines.
TEST_F(HomeWindow, AfterAStopTheStatusStaysInPlace) {
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "url=file://" + (kBase / "nowhere/llvm.zip").string() + "\nsha256=" +
                                         std::string(64, '0') + "\nsize=1000\ndir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    launcher::Shell& s = launcher::shell();
    std::map<kiln::Language, std::string> before;  // what the page says before any job
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        before[language] = home_text();
    }
    launcher::prepare_start(s.job, "");
    launcher::job_stop_and_wait(s.job);
    ASSERT_FALSE(s.job.ok);
    s.job.add_log("cc: " + std::string(40, 'x') + " " + std::string(60, 'y') + " " + std::string(80, 'z') +
                  " the end of a long line");
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        run_to_shot("stopped.bmp", 57);
        ImGuiWindow* status = window_named("/status_");
        ASSERT_NE(status, nullptr);
        EXPECT_LT(status->Pos.x, 1040 / 4) << "in the column below the titles, as while the job ran";
        EXPECT_GT(status->Pos.y, 100) << "below the titles";
        const std::string after = home_text();
        const std::string& was = before[language];
        size_t from = 0;
        for (size_t end = was.find('\n'); end != std::string::npos; from = end + 1, end = was.find('\n', from)) {
            const std::string line = was.substr(from, end - from);
            EXPECT_NE(after.find(line), std::string::npos) << "\"" << line << "\" is gone after the stop:\n" << after;
        }

        status->StateStorage.SetInt(status->GetID("Details###details"), 1);
        run_to_shot("stopped.bmp", 57);
        ImGuiWindow* log = window_named("/log_");
        ASSERT_NE(log, nullptr);
        EXPECT_GE(log->Pos.x, 1040 / 2) << "beside the menu";
        EXPECT_LE(log->DC.CursorMaxPos.x, log->InnerClipRect.Max.x + 1) << "lines wrapped, not cut";
        EXPECT_EQ(log->ScrollMax.x, 0.0f);
        status->StateStorage.SetInt(status->GetID("Details###details"), 0);
    }
    kiln::set_language(kiln::Language::en);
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

// An installation on a read-only medium: the home page says so once, in either language, with
// what will not be kept and what to do; a folder that can be written gets no such text.
TEST_F(HomeWindow, AReadOnlyInstallationSaysSoOnTheHomePage) {
    test_support::TempFolder place("read-only Instala\xC3\xA7\xC3\xA3o \xE8\xAA\xAD\xE3\x81\xBF");
    const fs::path folder = test_support::path_from_utf8(place / "jogo");
    fs::create_directories(folder);
    launcher::Shell& s = launcher::shell();
    s.read_only = !launcher::folder_writable(place / "jogo");
    EXPECT_FALSE(s.read_only) << "a plain folder can be written";
    EXPECT_EQ(count(home_text(), "cannot be written"), 0u);
    EXPECT_TRUE(fs::is_empty(folder)) << "the test leaves nothing behind";
    {
        test_support::UndeletableFile frozen(folder);  // root too cannot make a file in it
        if (!frozen.held) GTEST_SKIP() << frozen.why;
        s.read_only = !launcher::folder_writable(place / "jogo");
    }
    EXPECT_TRUE(s.read_only);
    const std::string en = home_text();
    EXPECT_EQ(count(en, "This folder cannot be written:"), 1u) << en;
    // the folder as the system writes it, no separator nor full stop after it
    std::string shown = test_support::utf8(fs::path(kBase).make_preferred());
    const char separator = shown.back();
    shown.pop_back();
    EXPECT_EQ(count(en, shown), 1u) << en;
    for (const std::string& stray : {shown + separator, shown + "."}) EXPECT_EQ(count(en, stray), 0u) << en;
    EXPECT_EQ(count(en, "Settings, saves, mods and the game build will not be kept."), 1u) << en;
    EXPECT_EQ(count(en, "Move the launcher's whole folder"), 1u) << en;
    kiln::set_language(kiln::Language::pt);
    const std::string pt = home_text();
    kiln::set_language(kiln::Language::en);
    EXPECT_EQ(count(pt, "Não é possível gravar nesta pasta:"), 1u) << pt;
    EXPECT_EQ(count(pt, "Configurações, saves, mods e a compilação do jogo não serão guardados."), 1u) << pt;
    s.read_only = false;
}

// At the default window size the read-only note and what the installation needs both read
// whole, in either language: no box of the page is cut or scrolls.
TEST_F(HomeWindow, AReadOnlyNoteAndTheStatusReadWholeAtTheDefaultSize) {
    launcher::Shell& s = launcher::shell();
    s.read_only = true;
    launcher::shell().job.done = false;
    for (bool sdk : {false, true}) {
        if (sdk) put(kBase / "sdk/version.txt", "1.0\n");  // then the dump is needed
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(language);
            run_to_shot(sdk ? "read-only.bmp" : "read-only-no-sdk.bmp", 57);
            int boxes = 0;
            for (ImGuiWindow* w : GImGui->Windows) {
                if (!w->WasActive || !w->ParentWindow) continue;
                ++boxes;
                EXPECT_LE(w->ContentSize.y, w->InnerRect.GetHeight()) << w->Name << " in language " << int(language);
                EXPECT_FALSE(w->ScrollbarY) << w->Name;
                EXPECT_LE(w->OuterRectClipped.Max.y, 640 - 18) << w->Name << " above the bottom row";
            }
            EXPECT_GE(boxes, 1);
            const std::string text = home_text();
            EXPECT_EQ(count(text, language == kiln::Language::pt ? "Não é possível gravar nesta pasta:"
                                                                 : "This folder cannot be written:"),
                      1u)
                << text;
        }
    }
    s.read_only = false;
    kiln::set_language(kiln::Language::en);
    fs::remove_all(kBase / "sdk");
}

// Where no file dialog can open, "Choose the dump" says so and points at dropping the file on
// the window, in either language.
TEST_F(HomeWindow, ADumpDialogThatCannotOpenSaysToDropTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the system's dialog always opens here";
#endif
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");  // as where neither a portal nor zenity is
    put(kBase / "sdk/version.txt", "1.0\n");            // the dump is needed
    launcher::shell().job.done = false;
    launcher::Shell& s = launcher::shell();
    kiln::ui::shutdown();  // a first showing: the first entry has the focus
    kiln::ui::init(s.window, s.renderer, 1.0f);
    const char* en = "No file dialog can open on this system. Drag the dump (.nds) from your file manager and drop it "
                     "on this window instead.";
    const char* pt = "Nenhuma janela de escolha de arquivos abre neste sistema. Arraste o dump (.nds) do seu "
                     "gerenciador de arquivos e solte-o nesta janela.";
    run_to_shot("dialog.bmp", 57);
    EXPECT_EQ(count(home_text(), en), 0u);
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        for (bool down : {true, false}) {
            SDL_Event e = ui_test::key_event(SDL_GetWindowID(s.window), SDLK_RETURN, SDL_SCANCODE_RETURN, down);
            SDL_PushEvent(&e);
        }
        run_to_shot("dialog.bmp", 50);
        const std::string text = home_text();
        EXPECT_EQ(count(text, language == kiln::Language::pt ? pt : en), 1u) << text;
        ImGuiWindow* status = window_named("/status_");
        ASSERT_NE(status, nullptr);
        EXPECT_LE(status->ContentSize.y, status->InnerRect.GetHeight()) << "the status still reads whole";
    }
    kiln::set_language(kiln::Language::en);
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
    fs::remove_all(kBase / "sdk");
}

// A game that was never built is not one "for this version of the launcher": a first build whose
// compiler download never finished says that the game still needs compiling.
TEST_F(HomeWindow, TheLineBeforeABuildSaysWhetherTheGameWasEverBuilt) {
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    launcher::shell().job.done = false;
    struct Row {
        bool built;
        const char* en;
        const char* pt;
    };
    const Row rows[] = {
        {false, "The game still needs to be compiled (it takes a few minutes; the dump is not needed).",
         "O jogo ainda precisa ser compilado (leva alguns minutos; o dump não é necessário)."},
        {true, "The game needs to be compiled for this version of the launcher",
         "O jogo precisa ser compilado para esta versão do launcher"},
    };
    for (const Row& row : rows) {
        if (row.built) put(kBase / "tkvp.exe", "game of an older version");
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(language);
            home_text();  // the entrance animation's first frame
            const std::string text = home_text();
            const bool pt = language == kiln::Language::pt;
            EXPECT_TRUE(count(text, pt ? row.pt : row.en) == 1) << text;
            if (!row.built) {
                EXPECT_EQ(count(text, pt ? "para esta versão" : "for this version"), 0u) << text;
            }
        }
    }
    kiln::set_language(kiln::Language::en);
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "tkvp.exe"}) fs::remove_all(kBase / gone);
}

// The window keeps to its smallest size, and there the home page still has room for its status
// text between the titles and the menu, and no page runs past the window's right edge.
TEST_F(HomeWindow, TheSmallestWindowStillReads) {
    put(kBase / "achievements/achievements.json",
        R"({"achievements": [{"id": "first", "name": "First save", "condition": {"source": "save", "field": "saved"}}]})");
    launcher::Shell& s = launcher::shell();
    launcher::settle_window(s.window, 1.0f, {1040, 640}, SDL_Rect{0, 0, 0, 0});
    const launcher::WindowSize least = launcher::minimum_window_size(1.0f, {1040, 640});
    SDL_SetWindowSize(s.window, 320, 200);
    int w = 0, h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, least.width);
    EXPECT_EQ(h, least.height);
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        for (int page = 0; page <= 6; ++page) {
            s.screen = page;
            run_to_shot("least.bmp", 57);
            ImGuiWindow* main = window_named("main");
            ASSERT_NE(main, nullptr);
            EXPECT_LE(main->ContentSizeIdeal.x, main->Size.x - main->WindowPadding.x)
                << "page " << page << " in language " << int(language);
            if (page != 0) continue;
            ImGuiWindow* status = window_named("/status_");
            ASSERT_NE(status, nullptr) << "no room for the status text";
            EXPECT_GT(status->ContentSize.y, 0);
            EXPECT_GE(status->OuterRectClipped.GetHeight(), status->ContentSize.y) << "all of it in view";
        }
    }
    kiln::set_language(kiln::Language::en);
    s.screen = launcher::kPageHome;
    fs::remove_all(kBase / "achievements");
    SDL_SetWindowMinimumSize(s.window, 0, 0);
    SDL_SetWindowSize(s.window, 1040, 640);
}

namespace {

Uint32 push_quit(void*, SDL_TimerID, Uint32) {
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
    return 0;
}

Uint32 set_progress(void* job, SDL_TimerID, Uint32) {
    static_cast<launcher::Job*>(job)->set_progress(0.75);
    return 0;
}

// The loop for about ms milliseconds; the frames it rendered.
uint64_t loop_for(Uint32 ms) {
    const uint64_t before = launcher::frames_presented();
    SDL_AddTimer(ms, push_quit, nullptr);
    launcher::run_loop();
    launcher::shell().quit = false;
    return launcher::frames_presented() - before;
}

}  // namespace

// An idle window renders no frame once its emblem stands still; what changes without input (a
// job's progress here) is rendered all the same, a moment later.
TEST_F(HomeWindow, AnIdleWindowRendersOnlyWhatChanged) {
    launcher::Shell& s = launcher::shell();
    s.home_since = -10;  // the emblem stands still
    loop_for(500);       // settles
    EXPECT_LE(loop_for(1500), 2u) << "the frame of the quit request only";

    s.job.started = true;  // a job in a long step, its progress bar shown
    s.job.running = true;
    s.job.done = false;
    s.job.set_step("Downloading the compiler (190 MB, only the first time)", 0.5);
    loop_for(500);
    SDL_AddTimer(500, set_progress, &s.job);
    EXPECT_GE(loop_for(1500), 2u) << "the new progress and the quit request";
    s.job.running = false;
    s.job.done = true;
}

// A failed step's first line wraps within the status column, in both languages, instead of
// running off its edge.
TEST_F(HomeWindow, AFailedStepWrapsInItsColumn) {
    launcher::Shell& s = launcher::shell();
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        s.job.started = true;
        s.job.running = false;
        s.job.ok = false;
        s.job.error = kiln::tr("The code extraction (dsd) failed. See logs/launcher.log for details.",
                               "A extração do código (dsd) falhou. Veja os detalhes em logs/launcher.log.");
        s.job.set_step(kiln::tr("Stopped: ", "Parou: ") + s.job.error, 0);
        s.job.done = true;
        run_to_shot("wrapped.bmp", 57);
        ImGuiWindow* status = window_named("/status_");
        ASSERT_NE(status, nullptr);
        EXPECT_LE(status->ContentSizeIdeal.x, status->InnerRect.GetWidth() + 1) << int(language);
    }
    kiln::set_language(kiln::Language::en);
}

// What a failed job says comes from names and system messages: the page shows their control
// characters and bidirectional marks with the escapes the console writes.
TEST_F(HomeWindow, AFailedJobShowsOutsideTextEscaped) {
    launcher::Shell& s = launcher::shell();
    const std::string name = "Jogo\xE2\x80\xAE" "abc\x1BX\xC2\x9BY\x07.nds";
    s.job.started = true;
    s.job.running = false;
    s.job.ok = false;
    s.job.error = "Could not read " + name + ".";
    s.job.set_step("Stopped: " + s.job.error, 0);
    s.job.add_log("dsd: " + name);
    s.job.done = true;
    run_to_shot("escaped.bmp", 57);
    ImGuiWindow* status = window_named("/status_");
    ASSERT_NE(status, nullptr);
    status->StateStorage.SetInt(status->GetID("Details###details"), 1);  // the player opens Details
    home_text();
    const std::string text = home_text();
    const std::string shown = "Jogo\\u202eabc\\x1bX\\u009bY\\x07.nds";
    EXPECT_EQ(count(text, "Stopped: Could not read " + shown + "."), 2u) << "the status and its log line:\n" << text;
    EXPECT_EQ(count(text, "dsd: " + shown), 1u) << text;
    for (const char* raw : {"\xE2\x80\xAE", "\x1B", "\xC2\x9B", "\x07"}) EXPECT_EQ(count(text, raw), 0u) << text;
    s.job.log.clear();
}

// From Cancel until the job has ended the status says that it stops, with no Cancel to press
// again; the stopped job then gives its reason once.
TEST_F(HomeWindow, AStoppingJobSaysSoAndAStoppedOneGivesItsReasonOnce) {
    launcher::Shell& s = launcher::shell();
    struct Row {
        kiln::Language language;
        const char *stopping, *cancel, *reason, *stopped;
    } rows[] = {{kiln::Language::en, "Stopping\xE2\x80\xA6", "Cancel", "Canceled.", "Stopped: "},
                {kiln::Language::pt, "Parando\xE2\x80\xA6", "Cancelar", "Cancelado.", "Parou: "}};
    for (const Row& row : rows) {
        kiln::set_language(row.language);
        s.job.started = true;
        s.job.done = false;
        s.job.running = true;
        s.job.cancel = false;
        s.job.set_step("Downloading the compiler (190 MB, only the first time)", 0.4);
        std::string text = home_text();
        EXPECT_NE(text.find("Downloading the compiler"), std::string::npos) << text;
        EXPECT_NE(text.find(row.cancel), std::string::npos) << text;

        s.job.cancel = true;  // the player pressed Cancel
        text = home_text();
        EXPECT_NE(text.find(row.stopping), std::string::npos) << text;
        EXPECT_EQ(text.find("Downloading the compiler"), std::string::npos) << text;
        EXPECT_EQ(text.find(row.cancel), std::string::npos) << text;

        s.job.running = false;
        s.job.ok = false;
        s.job.error = row.reason;
        s.job.set_step(row.stopped + s.job.error, 0);
        s.job.done = true;
        for (int h : {640, 1000}) {  // the result beside the menu, and above it
            SDL_SetWindowSize(s.window, 1040, h);
            home_text();  // the new size reaches ImGui
            text = home_text();
            EXPECT_EQ(count(text, row.reason), 1u) << h << "\n" << text;
            EXPECT_NE(text.find(row.stopped + std::string(row.reason)), std::string::npos) << text;
        }
        SDL_SetWindowSize(s.window, 1040, 640);
    }
    s.job.cancel = false;
    kiln::set_language(kiln::Language::en);
}

// With the window open, two verbs run one after the other in its installation: each writes all
// its lines to the log that its message names, and the window's own log stays whole.
TEST_F(HomeWindow, VerbsBesideTheWindowEachWriteTheLogTheyName) {
    kiln::log_printf("[launcher] the window before the verbs\n");
    const std::string window_log = kiln::log_file_name();  // launcher.log, unless another one runs here
    copy_over(VK3_FRONTEND, kBase / "vk3-frontend.exe");
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    put(kBase / "toolchain/tc" / kDriver, "driver");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    std::vector<std::string> named;
    for (const char* verb_mark : {"first verb", "second verb"}) {
        stand_in(kBase / "sdk/bin/armlift.exe", {{"eprint", std::string(verb_mark) + "\n"}, {"exit", "1"}});
        std::string out;
        EXPECT_EQ(launcher::run_process({test_support::utf8(kBase / "vk3-frontend.exe"), "--prepare"}, out,
                                        test_support::utf8(kBase)),
                  1);
        out = test_support::lf_lines(out);
        const size_t see = out.find("error: The recompilation failed. See "), end = out.find(" for details.", see);
        ASSERT_NE(end, std::string::npos) << out;
        const std::string name = out.substr(see + 37, end - see - 37);
        EXPECT_NE(name, window_log);
        const std::string log = test_support::lf_lines(slurp(kBase / name));
        EXPECT_NE(log.find("[launcher] "), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("[prepare] armlift failed (1):\n") + verb_mark), std::string::npos) << log;
        EXPECT_NE(log.find("error: The recompilation failed. See " + name), std::string::npos) << log;
        named.push_back(name);
    }
    // the first verb's log is the second one's previous run
    ASSERT_EQ(named.size(), 2u);
    if (named[0] == named[1]) {
        const std::string old = named[0].substr(0, named[0].size() - 4) + ".old.log";
        EXPECT_NE(test_support::lf_lines(slurp(kBase / old)).find("first verb"), std::string::npos);
    }
    kiln::log_printf("[launcher] the window after the verbs\n");
    const std::string own = test_support::lf_lines(slurp(kBase / window_log));
    const size_t before = own.find("[launcher] the window before the verbs\n");
    EXPECT_NE(before, std::string::npos) << own;
    EXPECT_NE(own.find("[launcher] the window after the verbs\n", before), std::string::npos) << own;
    EXPECT_EQ(own.find("armlift failed"), std::string::npos) << own;
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "toolchain", "vk3-frontend.exe"}) fs::remove_all(kBase / gone);
}

namespace {

std::atomic<int> g_moves{0};
fs::path g_hold;  // the recompiler's stand-in waits while it exists

// A mouse move every 50 ms while the job runs, as a player's hand on the closing window; after
// fifty of them (as long as a slow step) the recompiler ends.
Uint32 move_mouse(void* job, SDL_TimerID, Uint32 interval) {
    if (static_cast<launcher::Job*>(job)->done) return 0;
    SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(launcher::shell().window), float(100 + ++g_moves), 300, -1);
    SDL_PushEvent(&e);
    std::error_code ec;
    if (g_moves >= 50) fs::remove(g_hold, ec);
    return interval;
}

}  // namespace

// Closing the window while the recompiler runs, a step that is not stopped half-way: the
// shutdown waits for the job, and meanwhile the window takes its events and draws, saying what it
// waits for.
TEST_F(HomeWindow, ClosingDuringAStepThatRunsToItsEndKeepsTheWindowAnswering) {
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    put(kBase / "toolchain/tc" / kDriver, "driver");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    g_hold = kBase / "sdk/bin/hold";
    put(g_hold, "");
    stand_in(kBase / "sdk/bin/armlift.exe", {{"touch", "$here/recompiling"}, {"hold", "$here/hold"}, {"exit", "1"}});
    launcher::Shell& s = launcher::shell();
    launcher::prepare_start(s.job, "");
    for (int i = 0; i < 600 && !fs::exists(kBase / "sdk/bin/recompiling"); ++i) loop_for(100);
    ASSERT_TRUE(s.job.running);  // the player closes the window while the recompiler runs
    g_moves = 0;
    SDL_AddTimer(50, move_mouse, &s.job);
    const uint64_t before = launcher::frames_presented();
    launcher::close_after_job();
    EXPECT_TRUE(s.job.done);
    EXPECT_TRUE(s.job.cancel);
    EXPECT_GE(g_moves.load(), 50) << "a wait of fifty moves";
    EXPECT_GE(launcher::frames_presented() - before, 10u) << "drawn while waiting";
    EXPECT_GT(ImGui::GetIO().MousePos.x, 100.0f) << "the moves reached ImGui";
    EXPECT_NE(window_named("/closing_"), nullptr) << "the line of what it waits for";
    SDL_Delay(100);  // the timer's last round
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    for (const char* gone : {"sdk", "tkvp.pak", "cache", "site", "toolchain"}) fs::remove_all(kBase / gone);
}

// Beside another launcher's build the window says so and starts none, from its menu or from a
// dropped dump; once that build has written the stamp, this window's old failure is gone.
TEST_F(HomeWindow, AnotherLaunchersBuildIsNotJoinedAndItsSuccessClearsAnOldFailure) {
    put(kBase / "sdk/version.txt", "1.0\n");
    put(kBase / "sdk/toolchain.txt", "url=file://" + (kBase / "nowhere/llvm.zip").string() + "\nsha256=" +
                                         std::string(64, '0') + "\nsize=1000\ndir=tc\n");
    put(kBase / "tkvp.pak", "pak");
    put(kBase / "cache/modules/ok", "1.0\n");
    fs::remove(kBase / "tkvp.exe");
    fs::remove(kBase / "cache/build.stamp");
    launcher::Shell& s = launcher::shell();
    launcher::prepare_start(s.job, "");
    while (!s.job.done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(s.job.ok);
    EXPECT_NE(home_text().find("Stopped: "), std::string::npos);

    launcher::FileLock other;  // another launcher's job
    ASSERT_EQ(launcher::try_lock_file(launcher::build_lock_path(), other), launcher::LockResult::Taken);
    const uint64_t runs = s.job.runs;
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        const bool pt = language == kiln::Language::pt;
        {
            std::lock_guard<std::mutex> lock(s.drop_mutex);
            s.dropped = (kBase / "dump.nds").string();
        }
        const std::string text = home_text();
        EXPECT_NE(text.find(pt ? "Outro launcher está preparando o jogo nesta instalação."
                               : "Another launcher is preparing the game in this installation."),
                  std::string::npos) << text;
        EXPECT_EQ(s.job.runs, runs) << "no job started beside";
        EXPECT_TRUE(s.dropped.empty());
    }
    kiln::set_language(kiln::Language::en);

    put(kBase / "cache/build.stamp", "1.0 tc\n");  // the other build succeeded
    launcher::unlock_file(other);
    const std::string text = home_text();
    EXPECT_EQ(text.find("Stopped: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Another launcher"), std::string::npos) << text;
    fs::remove(kBase / "cache/build.stamp");
}
