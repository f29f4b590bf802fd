// The Load game page and the New game pop-up on a real offscreen SDL window: cards read back
// from the pixels, clicks and typing sent as SDL events through the toolkit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "copy_over.h"
#include "../core/save_writer.h"
#include "../ui/ui_test_window.h"
#include "folder_lock.h"
#include "kiln/language.h"
#include "paths.h"
#include "process.h"
#include "saves.h"
#include "settings_store.h"
#include "host_run.h"
#include "test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

namespace fs = std::filesystem;

const fs::path kBase = launcher::paths().base;
const fs::path kSaves = kBase / "saves";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The launcher's log, a text file (CRLF on Windows), with plain line feeds.
std::string log_text() {
    std::string log = slurp(kBase / "logs" / "launcher.log");
    std::erase(log, '\r');
    return log;
}

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> game_save(const std::string& team) {
    save_writer::Block b;
    b.counter = 1;
    b.play_frames = 450000;
    b.chapter = 3;
    b.level = 12;
    b.members = 9;
    b.team_name = team;
    b.roster = {{0x101, 1}, {0x103, 2}};
    b.lineup[0] = 0x103;
    b.lineup[1] = 0x101;
    return save_writer::file(save_writer::block(b), save_writer::no_game());
}

// The installation: three game saves, one blank, one unreadable, and the icons' game data.
void install() {
    fs::remove_all(kSaves);
    fs::remove(kBase / "tkvp.ini");
    write(kSaves / "abc-1.sav", game_save("Alpha"));
    write(kSaves / "nameless-1.sav", game_save(""));
    write(kSaves / "xyz-1.sav", game_save("Zeta"));
    write(kSaves / "blank-1.sav", std::vector<uint8_t>(65536, 0xFF));
    write(kSaves / "junk-1.sav", std::vector<uint8_t>(10, 1));
    test_support::RunResult made =
        host_run({"python3", VK3_SOURCE_DIR "/tests/launcher/make_team_icons.py", VK3_SOURCE_DIR, hp(kBase / "icon-data")});
    ASSERT_EQ(made.code, 0) << made.out;
    copy_over(kBase / "icon-data" / "team.nds", kBase / "tkvp.pak");
    launcher::settings_load();
    launcher::settings_set("game", "save", "xyz-1.sav");
    kiln::set_language(kiln::Language::en);
}

bool near(ui_test::Rgb p, int r, int g, int b) { return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) < 12; }

// Vertical extents [top, bottom) of the cards along the column x: runs of either card colour.
std::vector<std::pair<int, int>> cards_at(ui_test::Window& w, int x) {
    std::vector<std::pair<int, int>> out;
    int top = -1;
    for (int y = 0; y <= w.height; ++y) {
        ui_test::Rgb p = y < w.height ? w.pixel(x, y) : ui_test::Rgb{};
        bool card = near(p, 0x31, 0x73, 0xE6) || near(p, 0x42, 0x84, 0xF6);
        if (card && top < 0) top = y;
        if (!card && top >= 0) {
            if (y - top > 20) out.push_back({top, y});
            top = -1;
        }
    }
    return out;
}

int count_colour(ui_test::Window& w, int r, int g, int b) {
    SDL_Surface* s = SDL_RenderReadPixels(w.renderer, nullptr);
    SDL_Surface* rgba = SDL_ConvertSurface(s, SDL_PIXELFORMAT_ABGR8888);
    int n = 0;
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
            n += near({p[0], p[1], p[2]}, r, g, b);
        }
    SDL_DestroySurface(rgba);
    SDL_DestroySurface(s);
    return n;
}

void send_mouse(ui_test::Window& w, float x, float y, int button_state) {
    SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(w.window), x, y, button_state);
    kiln::ui::process_event(e);
}

void send_key(ui_test::Window& w, SDL_Keycode key, SDL_Scancode code, bool down) {
    SDL_Event e = ui_test::key_event(SDL_GetWindowID(w.window), key, code, down);
    kiln::ui::process_event(e);
}

void send_text(ui_test::Window& w, const char* text) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = SDL_GetWindowID(w.window);
    e.text.text = text;
    kiln::ui::process_event(e);
}

TEST(LoadPage, CardLinesInBothLanguages) {
    launcher::SaveInfo s;
    s.chapter = 3;
    s.level = 12;
    s.members = 9;
    s.play_frames = 450000;
    kiln::set_language(kiln::Language::en);
    launcher::SaveCardLines en = launcher::save_card_lines(s);
    EXPECT_EQ(en.first, "Ch03  \xC2\xB7  Team Lv. 12");
    EXPECT_EQ(en.second, "9 members  \xC2\xB7  2h05");
    kiln::set_language(kiln::Language::pt);
    launcher::SaveCardLines pt = launcher::save_card_lines(s);
    EXPECT_EQ(pt.first, "Ch03  \xC2\xB7  N\xC3\xADv. Equipe 12");
    EXPECT_EQ(pt.second, "9 membros  \xC2\xB7  2h05");
    s.members = 1;  // one member is no plural
    EXPECT_EQ(launcher::save_card_lines(s).second, "1 membro  \xC2\xB7  2h05");
    kiln::set_language(kiln::Language::en);
    EXPECT_EQ(launcher::save_card_lines(s).second, "1 member  \xC2\xB7  2h05");
}

TEST(LoadPage, OneCardPerGameSaveAndAClickMakesItCurrent) {
    FolderLock lock;
    install();
    ui_test::Window w(1040, 640);
    launcher::saves_drop((kSaves / "junk-1.sav").string());  // sets a status line
    bool clicked = false;
    auto page = [&] {
        launcher::saves_update();
        clicked = launcher::saves_load_tab(w.renderer);
    };
    std::string text = w.frame(page);
    text = w.frame(page);
    EXPECT_NE(text.find("junk-1.sav is already in the saves folder."), std::string::npos) << text;
    EXPECT_NE(text.find("Click a save to play it. The game writes over it when you save."), std::string::npos);
    EXPECT_EQ(text.find("No saved game"), std::string::npos);
    EXPECT_FALSE(clicked);

    auto cards = cards_at(w, 20);
    ASSERT_EQ(cards.size(), 3u);  // abc-1, nameless-1, xyz-1; not the blank or the unreadable one
    EXPECT_GT(count_colour(w, 0x83, 0x94, 0xBD), 3 * 200);  // three icon panels
    // The current save (the third card) has a white border; the others do not.
    auto white_edge = [&](const std::pair<int, int>& card) {
        int y = (card.first + card.second) / 2;
        for (int x = 0; x < 100; ++x)
            if (near(w.pixel(x, y), 0x31, 0x73, 0xE6)) {
                ui_test::Rgb edge = w.pixel(x - 1, y);
                return edge.r > 200 && edge.g > 200 && edge.b > 200;
            }
        return false;
    };
    EXPECT_TRUE(white_edge(cards[2]));
    EXPECT_FALSE(white_edge(cards[0]));
    EXPECT_FALSE(white_edge(cards[1]));

    // Hover highlights the first card; a click makes it the current save.
    const float cy = float(cards[0].first + cards[0].second) / 2;
    send_mouse(w, 200, cy, -1);
    w.frame(page);
    w.frame(page);
    EXPECT_TRUE(near(w.pixel(20, cards[0].first + 10), 0x42, 0x84, 0xF6));
    EXPECT_TRUE(near(w.pixel(20, cards[1].first + 10), 0x31, 0x73, 0xE6));
    send_mouse(w, 200, cy, 1);
    w.frame(page);
    send_mouse(w, 200, cy, 0);
    bool any = false;
    for (int i = 0; i < 3 && !any; ++i) {
        text = w.frame(page);
        any = clicked;
    }
    EXPECT_TRUE(any);
    EXPECT_EQ(launcher::current_save(), "abc-1.sav");
    EXPECT_NE(slurp(kBase / "tkvp.ini").find("abc-1.sav"), std::string::npos);
    EXPECT_NE(log_text().find("[launcher] loading the save abc-1.sav\n"), std::string::npos);
    text = w.frame(page);
    EXPECT_EQ(text.find("already in the saves folder"), std::string::npos);  // the click cleared the status
    EXPECT_TRUE(launcher::saves_status().empty());
}

TEST(LoadPage, NarrowWindowHidesTheIconPanelAndNoSaveSaysSo) {
    FolderLock lock;
    install();
    {
        ui_test::Window w(260, 480);
        auto page = [&] {
            launcher::saves_update();
            launcher::saves_load_tab(w.renderer);
        };
        w.frame(page);
        w.frame(page);
        EXPECT_EQ(cards_at(w, 20).size(), 3u);
        EXPECT_EQ(count_colour(w, 0x83, 0x94, 0xBD), 0);
    }
    fs::remove_all(kSaves);
    ui_test::Window w(1040, 640);
    std::string text;
    for (int i = 0; i < 2; ++i) {
        // The UI clock restarted with the new context: wait for the next scan.
        ImGui::GetCurrentContext()->Time += 2.0;
        text = w.frame([&] {
            launcher::saves_update();
            launcher::saves_load_tab(w.renderer);
        });
    }
    EXPECT_NE(text.find("No saved game in the saves folder."), std::string::npos) << text;
    EXPECT_TRUE(cards_at(w, 20).empty());
}

// A team name from a save and a file name in the status line are outside text: drawn with
// the escapes the console writes, never as controls or bidirectional marks.
TEST(LoadPage, OutsideTextIsShownEscaped) {
    FolderLock lock;
    install();
    write(kSaves / "bell-1.sav", game_save("Te\x1B" "am\x07!"));
    const fs::path elsewhere = kBase / "elsewhere";
    const fs::path bad = elsewhere / test_support::path_from_utf8("bad\xE2\x80\xAEvas.sav");
    write(bad, std::vector<uint8_t>(10, 1));
    launcher::saves_drop(test_support::utf8(bad));
    ui_test::Window w(1040, 640);
    auto page = [&] {
        launcher::saves_update();
        launcher::saves_load_tab(w.renderer);
    };
    ImGui::GetCurrentContext()->Time += 1000.0;  // past the last scan of any earlier window
    w.frame(page);
    const std::string text = w.frame(page);
    EXPECT_NE(text.find("Te\\x1bam\\x07!"), std::string::npos) << text;
    EXPECT_NE(text.find("bell-1.sav"), std::string::npos) << text;
    EXPECT_NE(text.find("bad\\u202evas.sav does not look like a save of this game."), std::string::npos) << text;
    for (const char* raw : {"\x1B", "\x07", "\xE2\x80\xAE"}) EXPECT_EQ(text.find(raw), std::string::npos) << text;
    fs::remove_all(elsewhere);
}

// The page lists the folder that stands at the name saves/ now: a link pointed at another
// folder, or another folder moved in, shows its saves at the next scans, not at the late
// listing that catches what no watch sees.
TEST(LoadPage, ASavesFolderReplacedAtItsNameIsListedAnew) {
    FolderLock lock;
    install();
    const fs::path a = kBase / test_support::path_from_utf8("saves A \xC3\xA1"),
                   b = kBase / test_support::path_from_utf8("saves B \xE3\x82\xBB");
    struct Row {
        const char* what;
        bool link;
    };
    std::vector<Row> rows = {{"another folder moved in", false}};
#ifndef _WIN32
    rows.push_back({"the link pointed elsewhere", true});
#endif
    ui_test::Window w(1040, 640);
    auto listed = [&](const char* name) {
        for (const launcher::SaveInfo& save : launcher::saves_list())
            if (save.name == name) return true;
        return false;
    };
    for (const Row& row : rows) {
        fs::remove_all(kSaves);
        fs::remove_all(a);
        fs::remove_all(b);
        write(a / "alpha-1.sav", game_save("Alpha"));
        write(b / "bravo-1.sav", game_save("Bravo"));
        if (row.link)
            fs::create_directory_symlink(a, kSaves);
        else
            fs::rename(a, kSaves);
        auto scan = [&] {
            ImGui::GetCurrentContext()->Time += 2.0;  // one scan per frame
            w.frame([&] { launcher::saves_update(); });
        };
        ImGui::GetCurrentContext()->Time += 1000.0;  // past the last scan of any earlier window
        for (int i = 0; i < 3; ++i) scan();
        ASSERT_TRUE(listed("alpha-1.sav")) << row.what;
        if (row.link) {
            fs::create_directory_symlink(b, kBase / "saves.new");
            fs::rename(kBase / "saves.new", kSaves);
        } else {
            fs::rename(kSaves, a);
            fs::rename(b, kSaves);
        }
        // five scans: ten seconds on the page's clock, well before the late listing
        for (int i = 0; i < 5 && !listed("bravo-1.sav"); ++i) scan();
        EXPECT_TRUE(listed("bravo-1.sav")) << row.what;
        EXPECT_FALSE(listed("alpha-1.sav")) << row.what;
    }
    fs::remove_all(kSaves);
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(LoadPage, NewGamePopupNamesTheSaveFile) {
    FolderLock lock;
    install();
    write(kSaves / "meutime-1.sav", game_save("meu"));
    test_support::set_env("VK3_LAUNCHER_NEW_SAVE", "Test");
    ui_test::Window w(1040, 640);
    bool confirmed = false;
    auto popup = [&] { confirmed = launcher::new_game_popup() || confirmed; };
    auto enter = [&] {
        send_key(w, SDLK_RETURN, SDL_SCANCODE_RETURN, true);
        w.frame(popup);
        send_key(w, SDLK_RETURN, SDL_SCANCODE_RETURN, false);
        return w.frame(popup);
    };

    // Opened at once by the variable, with its name filled in.
    std::string text = w.frame(popup);
    text = w.frame(popup);
    EXPECT_NE(text.find("File: test-1.sav"), std::string::npos) << text;
    enter();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(launcher::current_save(), "test-1.sav");
    EXPECT_FALSE(fs::exists(kSaves / "test-1.sav"));  // the game creates it
    EXPECT_NE(log_text().find("[launcher] new game in test-1.sav\n"), std::string::npos);
    text = w.frame(popup);
    EXPECT_EQ(text.find("File:"), std::string::npos);  // closed

    // Chosen again it opens empty; Enter on an empty field does nothing.
    confirmed = false;
    launcher::new_game_open();
    w.frame(popup);
    text = w.frame(popup);
    EXPECT_NE(text.find("File: <name>-1.sav (lowercase, letters and numbers only)"), std::string::npos) << text;
    text = enter();
    EXPECT_FALSE(confirmed);
    EXPECT_NE(text.find("File: <name>-1.sav"), std::string::npos);

    send_text(w, "!!!");
    w.frame(popup);
    text = w.frame(popup);
    EXPECT_NE(text.find("Use letters or numbers in the name."), std::string::npos) << text;
    enter();
    EXPECT_FALSE(confirmed);

    // "Meu Time" becomes the next free meutime-N.sav, in Portuguese as well.
    for (int i = 0; i < 3; ++i) {
        send_key(w, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
        w.frame(popup);
        send_key(w, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
        w.frame(popup);
    }
    send_text(w, "Meu Time");
    kiln::set_language(kiln::Language::pt);
    w.frame(popup);
    text = w.frame(popup);
    EXPECT_NE(text.find("Arquivo: meutime-2.sav"), std::string::npos) << text;
    enter();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(launcher::current_save(), "meutime-2.sav");
    kiln::set_language(kiln::Language::en);
    test_support::unset_env("VK3_LAUNCHER_NEW_SAVE");
}

// Pixels of a BMP (24 or 32 bits, as SDL writes them) near the colour r, g, b.
int bmp_count(const std::string& bmp, int r, int g, int b) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return -1;
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at]) | uint8_t(bmp[at + 1]) << 8 | uint8_t(bmp[at + 2]) << 16 | uint8_t(bmp[at + 3]) << 24);
    };
    const size_t off = u32(10), width = u32(18), height = size_t(std::abs(int32_t(u32(22)))), bpp = u32(28) & 0xFFFF;
    const size_t step = bpp / 8, stride = (width * step + 3) & ~size_t(3);
    int n = 0;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            size_t at = off + y * stride + x * step;
            if (at + 3 > bmp.size()) return -1;
            n += near({uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])}, r, g, b);
        }
    return n;
}

// The real launcher opened on page 3 in a fresh installation: it renames the game's save and
// draws its card.
TEST(LoadPage, LauncherOpensOnTheLoadPage) {
    const fs::path root = test_support::make_temp_folder("load");
    ASSERT_FALSE(root.empty());
    fs::copy_file(VK3_FRONTEND, root / "vk3-frontend.exe");
    std::ofstream(root / "tkvp.ini") << "[launcher]\ncheck_updates = false\n[game]\nsave = Meu Time.sav\n";
    write(root / "saves" / "Meu Time.sav", game_save("Meu"));
    const fs::path shot = root / "shot.bmp";
    test_support::set_env("SDL_VIDEO_DRIVER", "offscreen");
    test_support::set_env("SDL_RENDER_DRIVER", "software");
    test_support::set_env("VK3_UPDATE_API", "http://127.0.0.1:9/");
    test_support::set_env("VK3_LAUNCHER_SHOT", test_support::utf8(shot));
    test_support::set_env("VK3_LAUNCHER_TAB", "3");
    std::string output;
    EXPECT_EQ(launcher::run_process({(root / "vk3-frontend.exe").string()}, output, root.string()), 0) << output;
    test_support::unset_env("VK3_LAUNCHER_SHOT");
    test_support::unset_env("VK3_LAUNCHER_TAB");
    EXPECT_TRUE(fs::exists(root / "saves" / "meutime-1.sav")) << output;
    EXPECT_NE(output.find("[launcher] renamed the save Meu Time.sav to meutime-1.sav"), std::string::npos) << output;
    EXPECT_NE(slurp(root / "tkvp.ini").find("meutime-1.sav"), std::string::npos);  // it was the current save
    EXPECT_GT(bmp_count(slurp(shot), 0x31, 0x73, 0xE6), 2000);  // the card
    fs::remove_all(root);
}

}  // namespace
