// The Mods page on a real offscreen SDL window: a stand-in game (install_stand_in_game as tkvp.exe)
// answers --check-mods, widgets are pressed through ImGui's activation by id, and the results
// are read from mods/, tkvp.ini and the text each frame draws.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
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
#include "stand_in.h"
#include "test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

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

// An active ImGui window whose name holds part (a child window is "parent/name_id").
ImGuiWindow* window_named(const char* part) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && std::string(w->Name).find(part) != std::string::npos) return w;
    return nullptr;
}

// The id of a widget in the details below the table.
ImGuiID details_item(const char* label) {
    ImGuiWindow* details = window_named("/details_");
    return details ? details->GetID(label) : 0;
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
        for (const char* f : {"tkvp.exe", "tkvp.exe.script", "report.txt", "check-args.txt", "hold", "next.ini"}) fs::remove(base() + f, ec);
        test_support::unset_env("VK3_LAUNCHER_MOD");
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
            m::g_worker.check_stopped = false;
        }
        m::g_check_limit_ms = 60000;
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
        install_stand_in_game(base() + "tkvp.exe");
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

    ImGuiID id_of(const std::function<ImGuiID()>& id) {
        ImGuiID out = 0;
        frame([&] { out = id(); });
        return out;
    }

    void mouse(float x, float y, int button) {  // button -1: a move only
        SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(w->window), x, y, button);
        kiln::ui::process_event(e);
        frame();
    }

    // Where the widget of a table row is, found by moving the mouse until ImGui says it is
    // hovered (disabled widgets count as hovered too): first the row, then along it.
    ImVec2 locate(int row, const char* label) {
        const ImGuiID name = id_of([&] { return row_item(row, "##mod"); });
        const ImGuiID target = id_of([&] { return row_item(row, label); });
        float top = -1, bottom = -1;
        for (float y = 0; y < float(w->height) && (top < 0 || bottom < 0); y += 3) {
            mouse(300, y, -1);
            bool on = ImGui::GetHoveredID() == name;
            if (on && top < 0) top = y;
            if (!on && top >= 0) bottom = y;
        }
        const float y = (top + bottom) / 2;
        for (float x = float(w->width) - 1; top >= 0 && x > 0; x -= 3) {
            mouse(x, y, -1);
            if (ImGui::GetHoveredID() == target) return ImVec2(x - 1, y);
        }
        ADD_FAILURE() << "no " << label << " in row " << row;
        return ImVec2(-1, -1);
    }

    void click(ImVec2 at) {
        mouse(at.x, at.y, -1);
        mouse(at.x, at.y, 1);
        mouse(at.x, at.y, 0);
    }

    void key(SDL_Keycode k, SDL_Scancode code) {
        for (bool down : {true, false}) {
            SDL_Event e = ui_test::key_event(SDL_GetWindowID(w->window), k, code, down);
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
    EXPECT_EQ(slurp(base() + "check-args.txt"), "--check-mods|" + test_support::utf8(fs::canonical(base())) + "\n");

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

// A mod.ini larger than any real one (here 2 MiB, mostly holes) is not read: the mod is listed
// under its file name, with the reason.
TEST_F(ModsPage, AnOversizedModIniIsListedWithItsError) {
    put(mods() / "big" / "mod.ini", "[mod]\nname = Big\n");
    fs::resize_file(mods() / "big" / "mod.ini", uint64_t(2) << 20);
    settle();
    ASSERT_EQ(files_listed(), std::vector<std::string>{"big"});
    EXPECT_EQ(m::g_mods[0].name, "big");
    EXPECT_NE(last.find("| [ ] | big | error [ Remove ] |"), std::string::npos) << last;
    press([] { return row_item(0, "##mod"); });
    EXPECT_NE(last.find("Error: mod.ini is larger than 1 MiB"), std::string::npos) << last;
}

// A game whose check hangs is stopped at the time limit, with its children, and the page says
// so until the next check; the worker is free again for what follows.
TEST_F(ModsPage, AHangingCheckIsStoppedAndSaidSo) {
    make_mod(mods() / "a", "name = a\n");
    game("mod\ta\t-\t4\t1\t-\t-\n");
    put(base() + "hold", "");  // the check runs until this file goes
    m::g_check_limit_ms = 1000;
    settle();  // never settles while the check hangs
    ASSERT_EQ(m::g_mods.size(), 1u);
    EXPECT_FALSE(m::g_mods[0].checked);
    EXPECT_NE(last.find("The game did not finish checking the mods within 1 seconds and was stopped"), std::string::npos)
        << last;
    EXPECT_NE(last.find("| [ ] | a | - [ Remove ] |"), std::string::npos) << last;
    kiln::set_language(kiln::Language::pt);
    frame();
    EXPECT_NE(last.find("O jogo não terminou de conferir os mods em 1 segundos"), std::string::npos) << last;
    kiln::set_language(kiln::Language::en);

    fs::remove(base() + "hold");
    m::g_check_limit_ms = 60000;
    m::g_worker.refresh = true;
    settle();
    EXPECT_TRUE(m::g_mods[0].checked);
    EXPECT_EQ(m::g_mods[0].files, 4u);
    EXPECT_EQ(last.find("did not finish checking"), std::string::npos) << last;
}

TEST_F(ModsPage, EmptyFolderInBothLanguages) {
    settle();
    EXPECT_NE(last.find("No mods in the mods folder."), std::string::npos) << last;
    EXPECT_NE(last.find("Pick a mod in the list"), std::string::npos);
    EXPECT_NE(last.find("[ Add mod (.zip or folder)... ]"), std::string::npos) << last;
    kiln::set_language(kiln::Language::pt);
    frame();
    EXPECT_NE(last.find("Nenhum mod na pasta mods."), std::string::npos) << last;
    EXPECT_NE(last.find("veja docs/modding/MODS.pt-BR.md"), std::string::npos);
    EXPECT_NE(last.find("[ Adicionar mod (.zip ou pasta)... ]"), std::string::npos) << last;
    // the button offers both kinds of mod
    press([] { return ImGui::GetID("Adicionar mod (.zip ou pasta)..."); });
    EXPECT_NE(last.find("Um arquivo .zip..."), std::string::npos) << last;
    EXPECT_NE(last.find("Uma pasta..."), std::string::npos) << last;
}

// Many mods: the table takes the page's height down to the details, which end at the window's
// bottom, whole, with or without a selection, at the default size and a larger one.
TEST_F(ModsPage, TheTableFillsThePage) {
    for (int i = 0; i < 40; ++i) make_mod(mods() / ("mod" + std::to_string(100 + i)), "name = m" + std::to_string(i) + "\n");
    make_mod(mods() / "zz", "name = Kits\nversion = 2\nauthor = Ana\ndescription = New kits for every team of the "
                            "league, with the away colours too, drawn again from the original artwork\n");
    for (const ImVec2 size : {ImVec2(1040, 640), ImVec2(1366, 768)}) {
        w.reset();
        w = std::make_unique<ui_test::Window>(int(size.x), int(size.y));
        m::g_selected = -1;
        settle();
        for (int selected : {-1, 40}) {
            if (selected >= 0) press([selected] { return row_item(selected, "##mod"); });
            frame();
            frame();
            ImGuiWindow* table = window_named("/mods_");
            ImGuiWindow* details = window_named("/details_");
            ASSERT_TRUE(table && details);
            const float pad = ImGui::GetStyle().WindowPadding.y;
            const float line = ImGui::GetTextLineHeightWithSpacing();
            SCOPED_TRACE(std::to_string(int(size.y)) + " high, selected " + std::to_string(selected));
            EXPECT_GE(table->Size.y, 0.45f * size.y) << "rows in view";
            EXPECT_GE(details->Pos.y + details->Size.y, size.y - pad - line) << "no empty space below";
            EXPECT_LE(details->Pos.y + details->Size.y, size.y - pad + 1) << "inside the window";
            EXPECT_LE(details->ContentSize.y, details->Size.y + 1) << "the details whole";
        }
        if (size.x == 1040) {
            EXPECT_NE(last.find("[ Remove... ]"), std::string::npos) << last;
        }
    }
}

TEST_F(ModsPage, FolderChangesAreNoticedAndTheSelectionFollowsTheFile) {
    make_mod(mods() / "b", "name = b\n");
    make_mod(mods() / "c", "name = c\n");
    make_mod(mods() / "d", "name = d\n");
    launcher::settings_set("mods", "enabled", "b, d");
    settle();
    ASSERT_EQ(files_listed(), (std::vector<std::string>{"b", "d", "c"}));
    press([] { return row_item(2, "##mod"); });
    ASSERT_EQ(m::g_selected, 2);

    // another program takes b away and adds a mod that sorts first: the first frame once 1.5 s
    // of UI time have passed since the last look (the frame adds its own time on top) sees it
    fs::remove_all(mods() / "b");
    make_mod(mods() / "a", "name = a\n");
    settle();
    GImGui->Time = std::max(GImGui->Time, m::g_listing_time + 1.5);
    frame();
    EXPECT_EQ(files_listed(), (std::vector<std::string>{"d", "a", "c"}));
    EXPECT_EQ(enabled_setting(), "d");
    EXPECT_EQ(m::g_selected, 2);
    settle();
    EXPECT_NE(last.find(std::string("Folder: mods") + (kWindows ? "\\" : "/") + "c"), std::string::npos) << last;
}

TEST_F(ModsPage, TheEnvironmentPicksTheModWhenNothingIsSelected) {
    make_mod(mods() / "a", "name = a\n");
    make_mod(mods() / "kits", "name = Team Kits\nversion = 1.2\nauthor = Ana\ndescription = New kits\n");
    test_support::set_env("VK3_LAUNCHER_MOD", "kits");
    settle();
    ASSERT_EQ(m::g_selected, 1);
    const std::string folder = std::string("Folder: mods") + (kWindows ? "\\" : "/") + "kits";
    for (const std::string& shown : {std::string("| Team Kits v1.2 kits |"), std::string("Team Kits version 1.2"),
                                     std::string("by Ana"), std::string("New kits"), folder,
                                     std::string("[ Open the mod's folder ] [ Remove... ]")})
        EXPECT_NE(last.find(shown), std::string::npos) << shown << "\n" << last;

    press([] { return row_item(0, "##mod"); });
    m::g_worker.refresh = true;
    settle();
    EXPECT_EQ(m::g_selected, 0);  // a selection of the player's own wins
}

TEST_F(ModsPage, TranslationAndZipDetails) {
    make_mod(outside / "tr", "name = Tradução\ntype = translation\nlanguage = pt-BR\n");
    fs::create_directories(mods());
    zip_folder(outside / "tr", mods() / "tr.zip");
    make_mod(mods() / "xx", "name = Other\ntype = translation\n");
    game("mod\ttr.zip\t-\t12\t3\t-\t-\nwarning\txx\tone\nwarning\txx\ttwo\nmod\txx\t-\t1\t1\t-\t-\n");
    settle();
    ASSERT_EQ(files_listed(), (std::vector<std::string>{"tr.zip", "xx"}));
    EXPECT_NE(last.find("| Tradução pt-BR tr.zip | ok [ Remove ] |"), std::string::npos) << last;
    EXPECT_NE(last.find("| Other xx | 2 warnings [ Remove ] |"), std::string::npos) << last;

    press([] { return row_item(0, "##mod"); });
    // the mod's place as the system writes paths
    const std::string file = std::string("File: mods") + (kWindows ? "\\" : "/") + "tr.zip";
    for (const std::string& shown : {std::string("Translation (pt-BR)"), file,
                                     std::string("Replaces 12 files and 3 overlays."),
                                     std::string("[ Show in the mods folder ]")})
        EXPECT_NE(last.find(shown), std::string::npos) << shown << "\n" << last;
    press([] { return row_item(1, "##mod"); });
    EXPECT_NE(last.find("Translation (?)"), std::string::npos) << last;
    EXPECT_NE(last.find("Replaces 1 file and 1 overlay."), std::string::npos) << last;
    EXPECT_NE(last.find("2 warnings"), std::string::npos) << last;
}

// A mod's texts are drawn with the console's escapes: ImGui drew the 8-bit CSI as "?", dropped
// the override without a trace and showed stray bytes as the replacement character. The game
// prints the file name escaped, and its check still reaches the mod.
TEST_F(ModsPage, HostileTextsAreDrawnWithTheConsolesEscapes) {
    const std::string file = "\xE2\x80\x8F" "kits";  // right-to-left mark
    put(test_support::path_from_utf8(test_support::utf8(mods()) + "/" + file + "/mod.ini"),
        "[mod]\nname = Kit\xC2\x9B\xE2\x80\xAE\xFFs\nversion = 1\xD8\x9C\nauthor = \xE2\x80\x8E" "Ana\n"
        "description = d\xED\xA0\x80\n");
    game("mod\t\\u200fkits\t-\t2\t0\t-\t-\nwarning\t\\u200fkits\tw\xE2\x81\xA6\xC0\xAF\n");
    settle();
    ASSERT_EQ(files_listed(), std::vector<std::string>{file});
    EXPECT_NE(last.find("| Kit\\u009b\\u202e\\xffs v1\\u061c \\u200fkits | 1 warning [ Remove ] |"), std::string::npos)
        << last;
    press([] { return row_item(0, "##mod"); });
    frame([] {  // the warnings' tree node opened
        if (ImGuiWindow* details = window_named("/details_")) details->StateStorage.SetInt(details->GetID("warnings"), 1);
    });
    frame();
    const std::string folder = std::string("Folder: mods") + (kWindows ? "\\" : "/") + "\\u200fkits";
    for (const std::string& shown : {std::string("Kit\\u009b\\u202e\\xffs version 1\\u061c"),
                                     std::string("by \\u200e" "Ana"), std::string("d\\xed\\xa0\\x80"), folder,
                                     std::string("Replaces 2 files and 0 overlays."), std::string("w\\u2066\\xc0\\xaf")})
        EXPECT_NE(last.find(shown), std::string::npos) << shown << "\n" << last;
    press([] { return row_item(0, "Remove"); });
    EXPECT_NE(last.find("Delete the mod \"Kit\\u009b\\u202e\\xffs\"?"), std::string::npos) << last;
    for (const char* raw : {"\xE2\x80\x8F", "\xE2\x80\x8E", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xC2\x9B", "\xD8\x9C", "\xFF",
                            "\xED\xA0", "\xC0\xAF"})
        EXPECT_EQ(last.find(raw), std::string::npos) << last;
}

TEST_F(ModsPage, DropsWaitForTheWorkerAndTheLaterPathWins) {
    for (const char* name : {"one", "two", "three"}) make_mod(outside / name, std::string("name = ") + name + "\n");
    game("");
    launcher::mods_drop((outside / "one").string());
    launcher::mods_drop((outside / "two").string());  // before the page ran: replaces one
    settle();
    EXPECT_EQ(files_listed(), std::vector<std::string>{"two"});
    EXPECT_EQ(status().rfind("Mod added: two", 0), 0u) << status();

    put(base() + "hold", "");  // the next check runs until this file goes
    m::g_worker.refresh = true;
    frame();
    ASSERT_TRUE(m::g_worker.busy);
    launcher::mods_drop((outside / "three").string());
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(fs::exists(mods() / "three"));  // waits for the check
    fs::remove(base() + "hold");
    settle();
    EXPECT_EQ(files_listed(), (std::vector<std::string>{"three", "two"}));
}

TEST_F(ModsPage, SwitchesAndArrowsWriteTheEnabledList) {
    const std::string options = R"({"settings": [{"id": "kits", "options": [{"id": "home"}, {"id": "away"}]}]})";
    make_mod(mods() / "a", "name = a\n");
    make_mod(mods() / "b", "name = b\n", options);
    make_mod(mods() / "c", "name = Cee\n", options);
    launcher::settings_set("mods", "enabled", "a");
    settle();
    ASSERT_EQ(files_listed(), (std::vector<std::string>{"a", "b", "c"}));

    // the Settings button of a switched-off mod is drawn disabled, with its tooltip
    const ImVec2 settings = locate(2, "Settings");
    EXPECT_NE(last.find("Turn the mod on to change its settings."), std::string::npos) << last;
    click(settings);
    press([] { return row_item(2, "Settings"); });
    EXPECT_FALSE(launcher::mods_take_settings_request());
    mouse(0, 0, -1);

    press([] { return row_item(2, "##on"); });  // last of the switched-off ones
    EXPECT_EQ(enabled_setting(), "a, c");
    settle();
    EXPECT_EQ(files_listed(), (std::vector<std::string>{"a", "c", "b"}));

    press([] { return row_item(1, "Settings"); });
    EXPECT_TRUE(launcher::mods_take_settings_request());
    EXPECT_FALSE(launcher::mods_take_settings_request());

    // arrows: the first row has no up, the last no down; the selection moves with its mod
    press([] { return row_item(0, "##up"); });
    press([] { return row_item(2, "##down"); });
    EXPECT_EQ(enabled_setting(), "a, c");
    EXPECT_FALSE(m::g_worker.refresh);
    press([] { return row_item(0, "##mod"); });
    press([] { return row_item(0, "##down"); });
    EXPECT_EQ(enabled_setting(), "c, a");
    settle();
    EXPECT_EQ(files_listed(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(m::g_selected, 1);

    // moving a switched-off mod does not last
    press([] { return row_item(2, "##up"); });
    EXPECT_EQ(enabled_setting(), "c, a");
    settle();
    EXPECT_EQ(files_listed(), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(ModsPage, RemovalAsksFirstAndDeletesOnlyTheCopy) {
    make_mod(outside / "kits", "name = Team Kits\n");
    make_mod(mods() / "kits", "name = Team Kits\n");
    make_mod(mods() / "other", "name = other\n");
    launcher::settings_set("mods", "enabled", "other, kits");
    settle();
    press([] { return row_item(1, "##mod"); });
    ASSERT_EQ(m::g_mods[1].file, "kits");

    // Escape cancels
    press([] { return row_item(1, "Remove"); });
    EXPECT_NE(last.find("Delete the mod \"Team Kits\"?"), std::string::npos) << last;
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_EQ(m::g_remove, -1);
    EXPECT_FALSE(ImGui::IsPopupOpen("Remove mod###remove", ImGuiPopupFlags_AnyPopupId));
    EXPECT_TRUE(fs::exists(mods() / "kits"));

    kiln::set_language(kiln::Language::pt);
    frame();
    press([] { return details_item("Remover..."); });
    EXPECT_NE(last.find("Apagar o mod \"Team Kits\"?"), std::string::npos) << last;
    EXPECT_NE(last.find("Os saves não mudam."), std::string::npos) << last;
    press([] { return popup_item("Apagar"); });
    EXPECT_FALSE(fs::exists(mods() / "kits"));
    EXPECT_TRUE(fs::exists(outside / "kits" / "mod.ini"));
    EXPECT_EQ(enabled_setting(), "other");
    EXPECT_EQ(status(), "Mod removido: kits (só a cópia da pasta mods; o original não foi mexido).");
    EXPECT_FALSE(status_error());
    settle();
    EXPECT_EQ(files_listed(), std::vector<std::string>{"other"});
    EXPECT_EQ(m::g_selected, -1);
}

TEST_F(ModsPage, TheRemovalDialogStaysOnItsModWhenTheListChanges) {
    make_mod(mods() / "b", "name = b\n");
    make_mod(mods() / "kits", "name = Team Kits\n");
    settle();
    press([] { return row_item(1, "Remove"); });
    ASSERT_NE(last.find("Delete the mod \"Team Kits\"?"), std::string::npos) << last;

    make_mod(mods() / "a", "name = a\n");  // sorts first: kits moves to row 2
    m::g_worker.refresh = true;
    settle();
    ASSERT_EQ(files_listed(), (std::vector<std::string>{"a", "b", "kits"}));
    EXPECT_NE(last.find("Delete the mod \"Team Kits\"?"), std::string::npos) << last;
    press([] { return popup_item("Delete"); });
    EXPECT_FALSE(fs::exists(mods() / "kits"));
    EXPECT_TRUE(fs::exists(mods() / "b"));

    // the mod goes away by other means while the dialog is open: it closes, deleting nothing
    press([] { return row_item(1, "Remove"); });
    ASSERT_NE(last.find("Delete the mod \"b\"?"), std::string::npos) << last;
    fs::remove_all(mods() / "b");
    m::g_worker.refresh = true;
    settle();
    EXPECT_EQ(m::g_remove, -1);
    EXPECT_EQ(last.find("Delete the mod"), std::string::npos) << last;
    EXPECT_EQ(files_listed(), std::vector<std::string>{"a"});
}

TEST_F(ModsPage, AFailedDeletionIsReportedAndTheModSwitchedOff) {
    make_mod(mods() / "stuck", "name = stuck\n");
    launcher::settings_set("mods", "enabled", "stuck");
    settle();
    {
        test_support::UndeletableFile locked(mods() / "stuck" / "mod.ini");
        if (!locked.held) GTEST_SKIP() << locked.why;
        press([] { return row_item(0, "Remove"); });
        press([] { return popup_item("Delete"); });
    }
    EXPECT_EQ(status().rfind("Could not delete: ", 0), 0u) << status();
    EXPECT_TRUE(status_error());
    EXPECT_EQ(enabled_setting(), "");
    settle();
    ASSERT_EQ(files_listed(), std::vector<std::string>{"stuck"});
    EXPECT_FALSE(m::g_mods[0].enabled);
}

// The launcher itself on its Mods page, copied into a fresh installation: the page asks the
// stand-in game for its check, and the window closes cleanly whether or not that check has
// ended by then.
TEST(ModsPageWindow, LauncherRunsTheCheckAndClosesWithTheWorkerBusyOrIdle) {
    const fs::path dir = test_support::make_temp_folder("modspage");
    fs::copy_file(VK3_FRONTEND, dir / "vk3-frontend.exe");
    put(dir / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
    make_mod(dir / "mods" / "kits", "name = Kits\n");
    install_stand_in_game(dir / "tkvp.exe");
    put(dir / "report.txt", "mod\tkits\t-\t1\t0\t-\t-\n");

    auto run = [&] {
        const std::vector<std::pair<const char*, std::string>> env = {
            {"SDL_VIDEO_DRIVER", "offscreen"}, {"SDL_RENDER_DRIVER", "software"}, {"VK3_UPDATE_API", "http://127.0.0.1:9/"},
            {"VK3_LAUNCHER_SHOT", (dir / "shot.bmp").string()}, {"VK3_LAUNCHER_TAB", "2"}};
        for (const auto& [name, value] : env) test_support::set_env(name, value.c_str());
        std::string out;
        int code = launcher::run_process({(dir / "vk3-frontend.exe").string()}, out, dir.string());
        for (const auto& [name, value] : env) test_support::unset_env(name);
        return std::make_pair(code, out);
    };

    put(dir / "hold", "");  // the check is still running when the window closes
    auto [code, out] = run();
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(fs::exists(dir / "shot.bmp"));
    fs::remove(dir / "hold");

    std::tie(code, out) = run();
    EXPECT_EQ(code, 0) << out;
    const std::string start = "--check-mods|" + test_support::utf8(fs::canonical(dir)) + "\n";
    EXPECT_EQ(slurp(dir / "check-args.txt"), start + start);
    fs::remove_all(dir);
}

}  // namespace
