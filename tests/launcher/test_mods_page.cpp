// The Mods page on a real offscreen SDL window: a stand-in game (a shell script named tkvp.exe)
// answers --check-mods, widgets are pressed through ImGui's activation by id, and the results
// are read from mods/, tkvp.ini and the text each frame draws.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "../ui/ui_test_window.h"
#include "mod_commands.h"
#include "mods_folder.h"
#include "mods_page.h"
#include "mods_page_state.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace mods_test;
namespace m = launcher::mods;

// file:checked/files/overlays/errors/warnings for every entry, ";"-separated.
std::string summary(const std::map<std::string, m::ModEntry>& checks) {
    std::string out;
    for (const auto& [file, e] : checks) {
        out += (out.empty() ? "" : ";") + file + ":" + (e.checked ? "1" : "0") + "/" + std::to_string(e.files) + "/" +
               std::to_string(e.overlays) + "/";
        for (size_t i = 0; i < e.errors.size(); ++i) out += (i ? "|" : "") + e.errors[i];
        out += "/";
        for (size_t i = 0; i < e.warnings.size(); ++i) out += (i ? "|" : "") + e.warnings[i];
    }
    return out;
}

TEST(ModCheckReport, Lines) {
    struct Case {
        const char* report;
        const char* expected;
    } cases[] = {
        {"mod\ta.zip\tx\t3\t2\ty\tz\n", "a.zip:1/3/2//"},
        {"mod\ta\tx\t3\t2\ty\n", ""},                               // six fields
        {"mod\ta\tx\t3\t2\ty\t\n", ""},                             // a closing tab opens no field
        {"mod\ta\tx\t3\t2\t\t\t\n", "a:1/3/2//"},                   // two tabs give an empty field
        {"warning\ta\tw\t4\t5\t6\t7\t8\n", "a:0/0/0//w"},           // extra fields ignored
        {"error\ta\tfirst\nerror\ta\tsecond\n", "a:0/0/0/first|second/"},
        {"mod\ta\tx\t3\t2\ty\tz\r\nwarning\ta\tw\r\n", "a:1/3/2//w"},
        {"warning\ta\n\nwarning\ta\t\nMOD\ta\tx\t1\t1\t1\t1\ninfo\ta\tb\tc\td\te\tf", ""},
        {"warning\ta\t\t\n", "a:0/0/0//"},                          // an empty text is still a warning
        {"mod\ta\tx\t12abc\tz\t-\t-", "a:1/12/0//"},                 // no final line feed
        {"mod\ta\tx\t99999999999\t4294967296\t-\t-\n", "a:1/4294967295/4294967295//"},
        {"warning\tb\tlate\nmod\tb\tx\t1\t0\t-\t-\nmod\tc\tx\t0\t5\t-\t-\n", "b:1/1/0//late;c:1/0/5//"},
    };
    for (const Case& c : cases) EXPECT_EQ(summary(m::parse_check_report(c.report)), c.expected) << c.report;
}

// The id of a widget in row `row` of the mods table, computed in the window that holds it.
ImGuiID row_item(int row, const char* label) {
    ImGuiID table = ImGui::GetID("mods");
    return ImHashStr(label, 0, ImHashData(&row, sizeof(row), table));
}

ImGuiID popup_item(const char* label) {
    ImGuiWindow* popup = ImGui::FindWindowByName("Remove mod###remove");
    return popup ? popup->GetID(label) : 0;
}

std::string enabled_setting() { return launcher::settings().get("mods", "enabled"); }

std::vector<std::string> files_listed() {
    std::vector<std::string> out;
    for (const m::ModEntry& e : m::g_mods) out.push_back(e.file);
    return out;
}

class ModsPage : public ModsFolder {
protected:
    std::unique_ptr<ui_test::Window> w;
    std::string last;

    void SetUp() override {
        ModsFolder::SetUp();
        std::error_code ec;
        for (const char* f : {"tkvp.exe", "report.txt", "check-args.txt", "slow"}) fs::remove(base() + f, ec);
        unsetenv("VK3_LAUNCHER_MOD");
        // the page's state lives for the process; give each case a fresh one
        quiet();
        m::g_mods.clear();
        m::g_selected = m::g_remove = -1;
        m::g_listing.clear();
        m::g_listing_time = 0;
        m::g_open_settings = false;
        m::g_pending_zip.clear();
        m::g_pending_dump.clear();
        {
            std::lock_guard<std::mutex> lock(m::g_worker.mutex);
            m::g_worker.checks.clear();
            m::g_worker.checks_ready = false;
        }
        m::g_worker.refresh = true;
        w = std::make_unique<ui_test::Window>(1040, 640);
    }
    void TearDown() override {
        quiet();
        w.reset();
        ModsFolder::TearDown();
    }

    static void quiet() {
        for (int i = 0; i < 1000 && m::g_worker.busy; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m::g_worker.thread.joinable() && !m::g_worker.busy) m::g_worker.thread.join();
    }

    // The stand-in game: records its arguments and folder, then prints report.txt.
    void game(const std::string& report) {
        put(base() + "report.txt", report);
        put(base() + "tkvp.exe",
            "#!/bin/sh\n"
            "dir=$(dirname \"$0\")\n"
            "echo \"$*|$PWD\" > \"$dir/check-args.txt\"\n"
            "[ -f \"$dir/slow\" ] && sleep 1\n"
            "cat \"$dir/report.txt\"\n");
        chmod((base() + "tkvp.exe").c_str(), 0755);
    }

    // One frame of the page; before runs at its start, inside the test window.
    std::string frame(const std::function<void()>& before = {}) {
        last = w->frame([&] {
            if (before) before();
            launcher::mods_tab(w->window);
        });
        return last;
    }

    // Frames until the worker is idle and nothing waits for it.
    void settle() {
        auto idle = [] {
            std::lock_guard<std::mutex> lock(m::g_pending_mutex);
            return !m::g_worker.busy && !m::g_worker.thread.joinable() && !m::g_worker.refresh &&
                   m::g_pending_zip.empty() && m::g_pending_dump.empty();
        };
        for (int i = 0; i < 1000; ++i) {
            frame();
            if (idle()) {
                frame();  // the frame after a check ended merges its results
                if (idle()) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the page never settled";
    }

    // Presses a widget: activation is queued in one frame and happens in the next.
    void press(const std::function<ImGuiID()>& id) {
        frame([&] { ImGui::ActivateItemByID(id()); });
        frame();
    }

    void key(SDL_Keycode k, SDL_Scancode code) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
            e.key.windowID = SDL_GetWindowID(w->window);
            e.key.key = k;
            e.key.scancode = code;
            e.key.down = down;
            kiln::ui::process_event(e);
            frame();
        }
    }
};

TEST_F(ModsPage, FirstShowRefreshesAndMergesTheGamesCheck) {
    make_mod(mods() / "a", "name = a\n");
    make_mod(mods() / "b", "name = b\n");
    make_mod(mods() / "c", "name = c\n");
    launcher::settings_set("mods", "enabled", "c, gone");
    game("mod\ta\t-\t4\t1\t-\t-\n"
         "mod\tb\t-\t0\t0\t-\t-\nwarning\tb\tfile too big\n"
         "mod\tc\t-\t0\t0\t-\t-\nwarning\tc\tw\nerror\tc\tbad one\nerror\tc\tbad two\n"
         "mod\tzzz\t-\t9\t9\t-\t-\n");

    std::string first = frame();
    EXPECT_NE(first.find("checking..."), std::string::npos) << first;
    settle();
    EXPECT_EQ(files_listed(), (std::vector<std::string>{"c", "a", "b"}));  // enabled first
    EXPECT_EQ(enabled_setting(), "c");                                    // "gone" left the list
    EXPECT_EQ(slurp(base() + "check-args.txt"), "--check-mods|" + fs::canonical(base()).string() + "\n");

    ASSERT_EQ(m::g_mods.size(), 3u);
    const m::ModEntry &c = m::g_mods[0], &a = m::g_mods[1], &b = m::g_mods[2];
    EXPECT_TRUE(a.checked && a.files == 4 && a.overlays == 1 && a.errors.empty() && a.warnings.empty());
    EXPECT_EQ(b.warnings, std::vector<std::string>{"file too big"});
    EXPECT_EQ(c.errors, (std::vector<std::string>{"bad one", "bad two"}));
    EXPECT_EQ(last.find("checking..."), std::string::npos) << last;
    for (const char* shown : {"ok", "1 warning", "error"}) EXPECT_NE(last.find(shown), std::string::npos) << shown;

    kiln::set_language(kiln::Language::pt);
    frame();
    for (const char* shown : {"Estado", "1 aviso", "com erro", "Atualizar"})
        EXPECT_NE(last.find(shown), std::string::npos) << shown << "\n" << last;
}

TEST_F(ModsPage, WithoutTheGameEveryModShowsADash) {
    make_mod(mods() / "a", "name = a\n");
    settle();
    ASSERT_EQ(m::g_mods.size(), 1u);
    EXPECT_FALSE(m::g_mods[0].checked);
    EXPECT_EQ(last.find("checking..."), std::string::npos);
    EXPECT_NE(last.find("| [ ] | a | - [ Remove ] |"), std::string::npos) << last;
}

TEST_F(ModsPage, EmptyFolderInBothLanguages) {
    settle();
    EXPECT_NE(last.find("No mods in the mods folder."), std::string::npos) << last;
    EXPECT_NE(last.find("Pick a mod in the list"), std::string::npos);
    kiln::set_language(kiln::Language::pt);
    frame();
    EXPECT_NE(last.find("Nenhum mod na pasta mods."), std::string::npos) << last;
    EXPECT_NE(last.find("veja docs/modding/MODS.pt-BR.md"), std::string::npos);
}

}  // namespace
