// The save library over a real saves/ folder: scan, canonical renames (with the achievement
// state file and the current save), the running game holding renames back, and imports.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "../core/save_writer.h"
#include "folder_lock.h"
#include "line_ends.h"
#include "running_game.h"
#include "kiln/language.h"
#include "paths.h"
#include "process.h"
#include "saves.h"
#include "settings_store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBase = launcher::paths().base;
const fs::path kSaves = kBase / "saves";

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> game_save(const std::string& team, uint8_t chapter = 3) {
    save_writer::Block b;
    b.counter = 1;
    b.play_frames = 450000;
    b.chapter = chapter;
    b.level = 12;
    b.members = 9;
    b.team_name = team;
    b.roster = {{0x101, 7}, {0x102, 2}, {0x103, 2}};
    b.lineup[0] = 0x101;
    b.lineup[1] = 0x104;  // not in the roster: counts as 0
    b.lineup[2] = 0x102;
    b.lineup[3] = 0x103;
    return save_writer::file(save_writer::block(b), save_writer::no_game());
}

std::vector<uint8_t> blank_save() { return std::vector<uint8_t>(65536, 0xFF); }

// One scan, 2 s of UI time after the last.
void scan() {
    GImGui->Time += 2.0;
    launcher::saves_update();
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& s : launcher::saves_list()) out.push_back(s.name);
    return out;
}

// The log with LF line ends (a Windows program writes CRLF).
std::string log_text() { return lf(slurp(kBase / "logs" / "launcher.log")); }

// The game's process goes by this program's own name (own_game_name.cpp): only a RunningGame of
// the test itself is one, and it is gone once the object is.
void expect_no_game() { ASSERT_FALSE(launcher::game_process_running()); }

// The names in saves/ as the folder lists them: exact spellings, also where the system finds a
// file under another letter case.
std::set<std::string> on_disk() {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(kSaves, ec), end; !ec && it != end; it.increment(ec))
        out.insert(test_support::utf8(it->path().filename()));
    return out;
}

class SaveLibrary : public ::testing::Test {
protected:
    FolderLock lock;
    void SetUp() override {
        fs::remove_all(kSaves);
        fs::remove(kBase / "tkvp.ini");
        launcher::settings_load();
        kiln::set_language(kiln::Language::en);
        if (!ImGui::GetCurrentContext()) ImGui::CreateContext();
        scan();  // forget the previous test's listing
    }
};

TEST_F(SaveLibrary, ScanRenamesToCanonicalNamesAndCarriesStateAndCurrentSave) {
    expect_no_game();
    // Team name in Shift-JIS: fullwidth "AB", an ideographic space, "Z", hiragana a, spaces.
    const std::string sjis_team = "\x82\x60\x82\x61\x81\x40Z\x82\xA0  ";
    write(kSaves / "tkvp.sav", game_save(sjis_team));
    std::ofstream(kSaves / "tkvp.achievements.json") << "{\"state\":1}";
    write(kSaves / "ABC-2.sav", game_save("abc"));
    write(kSaves / "Meu Time.sav", game_save("meu"));
    write(kSaves / "meutime-1.sav", blank_save());
    write(kSaves / "abc-1.SAV", game_save("keep"));
    write(kSaves / ".hidden.sav", game_save("hidden"));
    write(kSaves / "notes.txt", game_save("notes"));
    write(kSaves / "GAME.SAV", std::vector<uint8_t>(10, 1));
    fs::create_directories(kSaves / "x.sav");

    scan();
    EXPECT_EQ(names(), (std::vector<std::string>{"meutime-1.sav", "abc-1.SAV", "abc-2.sav", "game-1.sav",
                                                 "meutime-2.sav", "tkvp-1.sav"}));
    EXPECT_EQ(on_disk(), (std::set<std::string>{"tkvp-1.sav", "tkvp-1.achievements.json", "abc-2.sav", "meutime-1.sav",
                                                 "meutime-2.sav", "game-1.sav", "abc-1.SAV", ".hidden.sav", "notes.txt",
                                                 "x.sav"}));
    EXPECT_EQ(slurp(kSaves / "tkvp-1.achievements.json"), "{\"state\":1}");
    EXPECT_EQ(launcher::current_save(), "tkvp-1.sav");
    EXPECT_NE(slurp(kBase / "tkvp.ini").find("tkvp-1.sav"), std::string::npos);  // on disk before any start
    const std::string log = log_text();
    EXPECT_NE(log.find("[launcher] renamed the save tkvp.sav to tkvp-1.sav\n"), std::string::npos);
    EXPECT_NE(log.find("[launcher] renamed the save Meu Time.sav to meutime-2.sav\n"), std::string::npos);
    EXPECT_EQ(log.find("cannot rename"), std::string::npos);  // only tkvp.sav had a state file

    const auto& list = launcher::saves_list();
    EXPECT_TRUE(list[0].blank);
    const launcher::SaveInfo& t = list.back();
    EXPECT_TRUE(t.is_save && !t.empty && !t.blank);
    EXPECT_EQ(t.team_name, "AB Z\xE3\x81\x82");
    EXPECT_EQ(t.chapter, 3);
    EXPECT_EQ(t.level, 12);
    EXPECT_EQ(t.members, 9);
    EXPECT_EQ(t.play_frames, 450000u);
    EXPECT_EQ(t.team, (std::vector<uint16_t>{0x104, 0x102, 0x103, 0x101}));
    EXPECT_EQ(t.date.size(), 16u);  // "YYYY-MM-DD HH:MM"
    const launcher::SaveInfo& junk = list[3];  // game-1.sav, 10 bytes
    EXPECT_FALSE(junk.is_save);
    EXPECT_TRUE(junk.empty);
    EXPECT_TRUE(launcher::saves_loadable());

    // The next scan reads the folder again and finds nothing left to rename.
    scan();
    scan();
    EXPECT_EQ(names().size(), 6u);
    EXPECT_EQ(log_text(), log);

    // A scan within 1.5 s does not look at the folder.
    write(kSaves / "late.sav", game_save("late"));
    GImGui->Time += 1.0;
    launcher::saves_update();
    EXPECT_EQ(names().size(), 6u);
    scan();
    EXPECT_EQ(names().size(), 7u);
}

TEST_F(SaveLibrary, LowerCasedNameNeverReplacesAnotherSave) {
#ifdef _WIN32
    GTEST_SKIP() << "needs abc-2.sav and ABC-2.sav side by side: a Windows folder holds one of them";
#endif
    expect_no_game();
    write(kSaves / "abc-2.sav", game_save("lower"));
    write(kSaves / "ABC-2.sav", game_save("upper"));
    write(kSaves / "abc-1.sav", game_save("one"));
    scan();
    // The lower-cased name is taken: the next free number of the same base instead.
    EXPECT_EQ(names(), (std::vector<std::string>{"abc-1.sav", "abc-2.sav", "abc-3.sav"}));
    EXPECT_FALSE(fs::exists(kSaves / "ABC-2.sav"));
    std::vector<uint8_t> upper = game_save("upper"), lower = game_save("lower");
    EXPECT_EQ(slurp(kSaves / "abc-3.sav"), std::string(upper.begin(), upper.end()));
    EXPECT_EQ(slurp(kSaves / "abc-2.sav"), std::string(lower.begin(), lower.end()));
    for (int i = 0; i < 8; ++i) scan();
    const std::string log = log_text(), said = "[launcher] renamed the save ABC-2.sav to abc-3.sav\n";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said once";
    EXPECT_EQ(log.find("cannot rename"), std::string::npos) << log;
    // The lower-cased name is free, but its state file name is not: that file stays another's.
    write(kSaves / "ABC-5.sav", game_save("five"));
    std::ofstream(kSaves / "abc-5.achievements.json") << "{\"of\":\"another\"}";
    scan();
    EXPECT_EQ(on_disk(), (std::set<std::string>{"abc-1.sav", "abc-2.sav", "abc-3.sav", "abc-4.sav",
                                                 "abc-5.achievements.json"}));
    EXPECT_EQ(slurp(kSaves / "abc-5.achievements.json"), "{\"of\":\"another\"}");
    // A folder emptied meanwhile gives an empty list.
    fs::remove_all(kSaves);
    scan();
    EXPECT_TRUE(launcher::saves_list().empty());
    EXPECT_FALSE(launcher::saves_loadable());
}

// A new name is free only when the save and its achievement state file both are: two saves
// whose names differ only in the extension's letter case share one state file name.
TEST_F(SaveLibrary, RenameNeverTakesAnotherSavesStateFile) {
    expect_no_game();
    write(kSaves / "abc-1.SAV", game_save("keep"));
    write(kSaves / "ABC.sav", game_save("moved"));
    std::ofstream(kSaves / "abc-1.achievements.json") << "{\"of\":\"abc-1.SAV\"}";
    std::ofstream(kSaves / "ABC.achievements.json") << "{\"of\":\"ABC.sav\"}";
    std::ofstream(kSaves / "abc-2.achievements.json") << "{\"of\":\"a save gone\"}";
    scan();
    EXPECT_EQ(on_disk(), (std::set<std::string>{"abc-1.SAV", "abc-1.achievements.json", "abc-2.achievements.json",
                                                 "abc-3.sav", "abc-3.achievements.json"}));
    EXPECT_EQ(slurp(kSaves / "abc-1.achievements.json"), "{\"of\":\"abc-1.SAV\"}");
    EXPECT_EQ(slurp(kSaves / "abc-2.achievements.json"), "{\"of\":\"a save gone\"}");
    EXPECT_EQ(slurp(kSaves / "abc-3.achievements.json"), "{\"of\":\"ABC.sav\"}");
    std::vector<uint8_t> moved = game_save("moved");
    EXPECT_EQ(slurp(kSaves / "abc-3.sav"), std::string(moved.begin(), moved.end()));
    EXPECT_EQ(log_text().find("cannot rename"), std::string::npos) << log_text();

    // an import takes the same care
    fs::path outside = fs::temp_directory_path() / ("vk3-free-" + std::to_string(test_support::process_id()));
    write(outside / "abc.sav", game_save("dropped"));
    launcher::saves_drop(test_support::utf8(outside / "abc.sav"));
    EXPECT_EQ(launcher::saves_status(), "Imported as abc-4.sav.");
    fs::remove_all(outside);
}

// Names a player may give saves on Linux: an escape sequence that would clear the terminal and
// hide in the log, and 251 letters, whose state file name would be too long to exist at all.
TEST_F(SaveLibrary, OddNamesRenameWithACleanLog) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows file name holds neither control characters nor 255 bytes with the state suffix";
#endif
    expect_no_game();
    write(kSaves / "e\x1b[2Jx.sav", game_save("esc"));
    write(kSaves / (std::string(251, 'S') + ".sav"), game_save("long"));
    scan();
    EXPECT_EQ(on_disk(), (std::set<std::string>{"e2jx-1.sav", std::string(32, 's') + "-1.sav"}));
    const std::string log = log_text();
    EXPECT_NE(log.find("[launcher] renamed the save e\\x1b[2Jx.sav to e2jx-1.sav\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot rename"), std::string::npos) << log;
}

// A FIFO dropped as a save: reading it would wait for a writer for ever.
TEST_F(SaveLibrary, APipeDroppedAsASaveIsRefusedAtOnce) {
    fs::path outside = fs::temp_directory_path() / ("vk3-fifo-" + std::to_string(test_support::process_id()));
    fs::remove_all(outside);
    fs::create_directories(outside);
    if (!test_support::make_fifo(outside / "pipe.sav")) GTEST_SKIP() << "no FIFOs in this system's file system";
    EXPECT_TRUE(test_support::returns_without_a_writer(
        outside / "pipe.sav", [&] { launcher::saves_drop(test_support::utf8(outside / "pipe.sav")); }));
    bool error = false;
    EXPECT_EQ(launcher::saves_status(&error), "pipe.sav is not a file.");
    EXPECT_TRUE(error);
    fs::remove_all(outside);
}

TEST_F(SaveLibrary, RunningGameHoldsRenamesBack) {
    expect_no_game();
    auto game = std::make_unique<RunningGame>();
    ASSERT_TRUE(game->started);
    ASSERT_TRUE(launcher::game_process_running());  // listed from its start on

    write(kSaves / "Odd Name.sav", game_save("odd"));
    scan();
    scan();
    EXPECT_TRUE(fs::exists(kSaves / "Odd Name.sav"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Odd Name.sav"}));

    game.reset();
    expect_no_game();
    scan();
    EXPECT_EQ(names(), (std::vector<std::string>{"oddname-1.sav"}));
    EXPECT_TRUE(fs::exists(kSaves / "oddname-1.sav"));
}

TEST_F(SaveLibrary, DropImportsUnderFreeCanonicalNames) {
    fs::path outside = fs::temp_directory_path() / ("vk3-drop-" + std::to_string(test_support::process_id()));
    fs::remove_all(outside);
    write(outside / "a" / "x.sav", game_save("one"));
    write(outside / "b" / "x.sav", game_save("two"));
    write(outside / "Blank Slot.sav", blank_save());
    write(outside / "tiny.sav", std::vector<uint8_t>(10, 0));
    write(outside / "!!!.sav", game_save("bang"));
    bool error = true;

    struct Case {
        fs::path file;
        std::string status;
        bool error;
        const char* created;
    } cases[] = {
        {outside / "a" / "x.sav", "Imported as x-1.sav.", false, "x-1.sav"},
        {outside / "b" / "x.sav", "Imported as x-2.sav.", false, "x-2.sav"},
        {outside / "Blank Slot.sav", "Imported as blankslot-1.sav, but no game was saved in it yet.", false,
         "blankslot-1.sav"},
        {outside / "!!!.sav", "Imported as save-1.sav.", false, "save-1.sav"},
        {outside / "tiny.sav", "tiny.sav does not look like a save of this game.", true, nullptr},
        {kSaves / "x-1.sav", "x-1.sav is already in the saves folder.", false, nullptr},
    };
    for (const Case& c : cases) {
        launcher::saves_drop(test_support::utf8(c.file));
        EXPECT_EQ(launcher::saves_status(&error), c.status) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
        if (c.created) {
            EXPECT_EQ(slurp(kSaves / c.created), slurp(c.file)) << c.created;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(kSaves), fs::directory_iterator()), 4);
    EXPECT_EQ(launcher::current_save(), "tkvp.sav");  // an import changes no setting
    EXPECT_NE(log_text().find("[launcher] copied the save " + test_support::utf8(outside / "a" / "x.sav") + " to x-1.sav\n"),
              std::string::npos);

    // The next update scans at once, however little time passed.
    GImGui->Time += 0.1;
    launcher::saves_update();
    EXPECT_EQ(names().size(), 4u);

    // A copy cut short by the file size limit leaves no truncated save behind (where there is
    // such a limit; the file in place of the folder below fails the copy everywhere).
    if (test_support::have_file_size_limit()) {
        auto limit = std::make_unique<test_support::FileSizeLimit>(4096);
        launcher::saves_drop(test_support::utf8(outside / "a" / "x.sav"));
        limit.reset();
        EXPECT_TRUE(launcher::saves_status(&error).starts_with("Could not copy ")) << launcher::saves_status();
        EXPECT_TRUE(error);
        EXPECT_FALSE(fs::exists(kSaves / "x-3.sav"));
    }

    // A file where the saves folder should be: the copy fails with the system's message.
    kiln::set_language(kiln::Language::pt);
    fs::remove_all(kSaves);
    std::ofstream(kSaves) << "not a folder";
    const std::string src = test_support::utf8(outside / "a" / "x.sav");
    launcher::saves_drop(src);
    const std::string& status = launcher::saves_status(&error);
    EXPECT_TRUE(error);
    EXPECT_EQ(status.rfind("Não foi possível copiar " + src + " para a pasta saves: ", 0), 0u) << status;
    EXPECT_GT(status.size(), ("Não foi possível copiar " + src + " para a pasta saves: ").size());
    fs::remove(kSaves);
    fs::remove_all(outside);
}

}  // namespace

// A rescan reads only the saves whose name, size or time changed: a save rewritten with its
// old size and time keeps what was read from it, while a new save beside it is read.
TEST_F(SaveLibrary, RescanReadsOnlyTheSavesThatChanged) {
    auto team_of = [](const std::string& name) {
        for (const auto& s : launcher::saves_list())
            if (s.name == name) return s.team_name;
        return std::string("(not listed)");
    };
    write(kSaves / "abc-1.sav", game_save("one"));
    write(kSaves / "abd-1.sav", game_save("other"));
    scan();
    ASSERT_EQ(team_of("abc-1.sav"), "one");
    const fs::file_time_type then = fs::last_write_time(kSaves / "abc-1.sav");
    write(kSaves / "abc-1.sav", game_save("two"));
    fs::last_write_time(kSaves / "abc-1.sav", then);
    write(kSaves / "new-1.sav", game_save("new"));
    scan();
    EXPECT_EQ(team_of("abc-1.sav"), "one");
    EXPECT_EQ(team_of("abd-1.sav"), "other");
    EXPECT_EQ(team_of("new-1.sav"), "new");

    fs::last_write_time(kSaves / "abc-1.sav", then + std::chrono::seconds(5));
    scan();
    EXPECT_EQ(team_of("abc-1.sav"), "two");
    fs::remove(kSaves / "abd-1.sav");
    scan();
    EXPECT_EQ(team_of("abd-1.sav"), "(not listed)");
}
