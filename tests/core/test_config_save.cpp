// The built-in template and saving: byte-exact defaults, template order, and saves that fail
// without harming the file that was there.
#include <gtest/gtest.h>

#include <signal.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiln/config.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs fn while stderr is captured and returns what it printed. Tests use it both to compare the
// exact log text and to keep expected warnings out of the test output.
std::string logged(const std::function<void()>& fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// Reads in binary mode so that a stray '\r' reaches the comparisons instead of being translated
// away.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Splits on '\n' without adding an empty element after a final newline. For example, "a\n\nb\n"
// gives {"a", "", "b"}, so a file ending in '\n' yields one element per newline. A '\r' stays
// inside its line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// The second search starts at at + 1, so overlapping matches also count. An ASSERT here returns
// only from this helper: the caller keeps running, but the test is already marked failed.
void replace_once(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Holds a folder named after the current test and the process id, so tests and parallel runs never
// share files.
struct TempDir {
    fs::path dir;
    TempDir() {
        dir = fs::temp_directory_path() /
              ("vk3_config_save_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(test_support::process_id()));
        // Clears anything left from an earlier run that was killed before its destructor ran.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Uses the error_code overload so cleanup can never throw from a destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Writes the built-in template through the real entry point, checks its single log line and
// returns the written bytes. The tests below use these bytes as the reference text.
std::string default_template(const TempDir& tmp) {
    std::string path = tmp.path("template.ini");
    std::string log = logged([&] { EXPECT_TRUE(kiln::config_write_default(path)); });
    EXPECT_EQ(log, "[config] wrote the default settings to " + path + "\n");
    return read_bytes(path);
}

TEST(ConfigTemplate, LayoutAndDefaults) {
    TempDir tmp;
    std::string text = default_template(tmp);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines = split_lines(text);
    // 152 lines, with the last line being the bare [mod_settings] header and no blank line after
    // it.
    ASSERT_EQ(lines.size(), 152u);
    EXPECT_EQ(lines[0], "; Configura\xC3\xA7\xC3\xB5" "es do port de Velmora Kickoff 3 - The Grumhorn.");
    EXPECT_EQ(lines[151], "[mod_settings]");

    std::vector<std::string> headers;
    int keys = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        SCOPED_TRACE(i + 1);
        if (l.empty()) {
            // blank lines only separate sections: the next header (or its comment) follows
            ASSERT_LT(i + 1, lines.size());
            // If the next line is empty, [0] reads the string's terminating '\0'. That fails this
            // check instead of reading out of range.
            EXPECT_TRUE(lines[i + 1][0] == ';' || lines[i + 1][0] == '[');
            continue;
        }
        // No line may start with whitespace, whatever kind of line it is.
        EXPECT_TRUE(l[0] != ' ' && l[0] != '\t');
        if (l[0] == ';') continue;
        if (l[0] == '[') {
            headers.push_back(l);
            continue;
        }
        ++keys;
        size_t eq = l.find(" =");
        ASSERT_NE(eq, std::string::npos);
        // An empty value is written as "key =" with nothing after it; otherwise exactly one space
        // follows and a value is required. For example, "volume = 100" has eq 6, l[8] == ' ' and
        // size 12 > 9; "enabled =" has size 9 == eq + 2.
        EXPECT_TRUE(l.size() == eq + 2 || (l[eq + 2] == ' ' && l.size() > eq + 3)) << l;
    }
    EXPECT_EQ(keys, 75);
    EXPECT_EQ(headers, (std::vector<std::string>{"[video]", "[audio]", "[game]", "[mods]", "[ui]", "[launcher]",
                                                 "[keyboard]", "[gamepad]", "[mod_settings]"}));

    // the defaults as every reader sees them
    kiln::Config c;
    kiln::config_load(tmp.path("absent.ini"), c);
    struct Binding {
        const char* key;
        const char* keyboard;
        const char* gamepad;
    };
    // Each control has a keyboard default and a gamepad default; an empty gamepad string means the
    // default leaves it unbound.
    const Binding bindings[] = {
        {"A", "X", "east"},
        {"B", "Z", "south"},
        {"X", "S", "north"},
        {"Y", "A", "west"},
        {"L", "Q", "leftshoulder"},
        {"R", "W", "rightshoulder"},
        {"START", "Return", "start"},
        {"SELECT", "Right Shift, Backspace", "back"},
        {"UP", "Up", "dpup, lefty-"},
        {"DOWN", "Down", "dpdown, lefty+"},
        {"LEFT", "Left", "dpleft, leftx-"},
        {"RIGHT", "Right", "dpright, leftx+"},
        {"menu", "Escape", "guide"},
        {"fast_forward", "Tab", "righttrigger"},
        {"fast_forward_toggle", "F2", ""},
        {"turbo", "C", "lefttrigger"},
        {"turbo_toggle", "F3", ""},
        {"screenshot", "F12", ""},
        {"debug_dump", "F8", ""},
        {"fullscreen", "F11", ""},
        {"save_state", "F5", ""},
        {"load_state", "F9", ""},
        {"state_slot_prev", "F6", ""},
        {"state_slot_next", "F7", ""},
        {"rewind", "R", ""},
        {"pause", "P", ""},
    };
    std::string keyboard_block = "[keyboard]\n", gamepad_block = "[gamepad]\n";
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.key);
        EXPECT_EQ(c.get("keyboard", b.key), b.keyboard);
        EXPECT_EQ(c.get("gamepad", b.key), b.gamepad);
        keyboard_block += std::string(b.key) + " = " + b.keyboard + "\n";
        // An unbound gamepad entry gets " =" with no trailing space, matching the key-line rule
        // checked above.
        gamepad_block += std::string(b.key) + (*b.gamepad ? std::string(" = ") + b.gamepad : " =") + "\n";
    }
    // key names keep their case in the file, in this order
    EXPECT_NE(text.find(keyboard_block + "\n"), std::string::npos);
    EXPECT_NE(text.find(gamepad_block + "\n"), std::string::npos);

    const std::pair<const char*, const char*> settings[] = {
        {"video.wide_layout", "true"},    {"video.wide_side", "left"},        {"video.window_scale", "2"},
        {"video.resolution_3d", "2"},     {"video.fullscreen", "false"},      {"video.filter", "nearest"},
        {"video.post_aa", "off"},         {"video.upscaler", "off"},          {"video.api", "auto"},
        {"video.integer_scale", "false"}, {"audio.volume", "100"},            {"game.fast_forward_speed", "4"},
        {"game.rewind", "true"},          {"game.rewind_seconds", "30"},      {"game.save", "tkvp.sav"},
        {"mods.enabled", ""},             {"ui.language", "en"},              {"ui.achievement_popups", "true"},
        {"ui.discord_presence", "true"},  {"ui.video_advanced", "false"},     {"launcher.check_updates", "true"},
        {"launcher.close_on_play", "true"}, {"launcher.stay_closed", "false"},
    };
    for (const auto& [key, value] : settings) {
        SCOPED_TRACE(key);
        // Asserted first, so that a missing key stops here instead of making at() throw.
        ASSERT_TRUE(c.values.count(key));
        EXPECT_EQ(c.values.at(key).value, value);
    }
    // 23 plain settings plus 26 bindings in each of the two input sections make 75, the same count
    // as the key lines in the template.
    EXPECT_EQ(c.values.size(), 75u);
}

TEST(ConfigSave, DefaultsReproduceTheTemplate) {
    TempDir tmp;
    std::string expected = default_template(tmp);
    kiln::Config c;
    kiln::config_load(tmp.path("absent.ini"), c);
    std::string path = tmp.path("tkvp.ini");
    // Unlike writing the template, a save prints nothing when it succeeds.
    EXPECT_EQ(logged([&] { EXPECT_TRUE(kiln::config_save(path, c)); }), "");
    EXPECT_EQ(read_bytes(path), expected);
    // The save goes through path + ".tmp", which must be gone once it succeeds.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // saving the loaded file again changes nothing
    kiln::config_load(path, c);
    ASSERT_TRUE(kiln::config_save(path, c));
    EXPECT_EQ(read_bytes(path), expected);

    // no defaults: every template key is written, empty
    kiln::ini_parse("", "x", c);
    ASSERT_TRUE(kiln::config_save(path, c));
    int keys = 0;
    for (const std::string& l : split_lines(read_bytes(path))) {
        if (l.empty() || l[0] == ';' || l[0] == '[') continue;
        ++keys;
        // Every key is still written even when the store has no value for it, so the layout never
        // depends on what was loaded.
        EXPECT_TRUE(l.ends_with(" =")) << l;
    }
    EXPECT_EQ(keys, 75);
}

TEST(ConfigSave, UserFileComesBackInTemplateOrder) {
    TempDir tmp;
    std::string expected = default_template(tmp);
    std::string path = tmp.path("tkvp.ini");
    // The user file mixes CRLF, a differently cased section and key, an unknown key, an unknown
    // section, a stray line, a blank line, a trailing "; quiet", and an empty mod setting.
    std::ofstream(path, std::ios::binary) << "; my own notes\r\n"
                                             "[Gamepad]\r\n"
                                             "a = south\r\n"
                                             "[mod_settings]\r\n"
                                             "My Mod / Difficulty = hard\r\n"
                                             "Other Mod / speed =\r\n"
                                             "[video]\r\n"
                                             "made_up = 1\r\n"
                                             "Window_Scale = 3\r\n"
                                             "api = OpenGL\r\n"
                                             "[audio]\r\n"
                                             "\r\n"
                                             "volume = 50 ; quiet\r\n"
                                             "[mods]\r\n"
                                             "enabled = first, second.zip\r\n"
                                             "[elsewhere]\r\n"
                                             "foo = bar\r\n"
                                             "stray line\r\n";
    kiln::Config c;
    // The stray and unknown lines make the loader log; capturing keeps that out of the test
    // output.
    logged([&] { ASSERT_TRUE(kiln::config_load(path, c)); });
    // Set with an upper-case key, yet it replaces the template's lower-case pause line (see the
    // expected edits below).
    c.set("keyboard", "PAUSE", "P, Pause");
    c.set("mod_settings", "Zeta / Mode", "a = b");
    // The template already has this key empty, so the file must not change because of it.
    c.set("gamepad", "rewind", "");
    ASSERT_TRUE(kiln::config_save(path, c));

    replace_once(expected, "\nwindow_scale = 2\n", "\nwindow_scale = 3\n");
    replace_once(expected, "\napi = auto\n", "\napi = OpenGL\n");
    replace_once(expected, "\nvolume = 100\n", "\nvolume = 50 ; quiet\n");
    // The comma list is written back as one unchanged value.
    replace_once(expected, "\nenabled =\n", "\nenabled = first, second.zip\n");
    replace_once(expected, "\nA = east\n", "\nA = south\n");
    replace_once(expected, "\npause = P\n", "\npause = P, Pause\n");
    // Mod settings come after the last header with lower-cased names. The empty "Other Mod /
    // speed" is not written, and in "a = b" only the first " = " separates key from value. Nothing
    // from [elsewhere], video.made_up or the user's own comment is kept.
    expected += "my mod / difficulty = hard\n"
                "zeta / mode = a = b\n";
    EXPECT_EQ(read_bytes(path), expected);

    // the in-memory store is untouched by saving
    EXPECT_EQ(c.values.at("video.made_up").value, "1");
    // Window_Scale is the ninth line of the user file: notes, [Gamepad], a, [mod_settings], two
    // mod lines, [video], made_up, then it.
    EXPECT_EQ(c.values.at("video.window_scale").line, 9);
}

TEST(ConfigSave, LineBreaksCannotAddLines) {
    TempDir tmp;
    std::string path = tmp.path("tkvp.ini");
    kiln::Config c;
    kiln::config_load(path, c);
    c.set("game", "save", "evil.sav\n[launcher]\r\ncheck_updates = false");
    c.set("mod_settings", "bad\nmod / x", "y\rz");
    ASSERT_TRUE(kiln::config_save(path, c));
    std::string text = read_bytes(path);
    // 153 lines: the 152 template lines plus the one mod setting. Neither value's line breaks
    // added a line or a section.
    EXPECT_EQ(split_lines(text).size(), 153u);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    kiln::Config back;
    kiln::config_load(path, back);
    // Each '\r' and each '\n' becomes a space, so "\r\n" leaves two spaces before check_updates.
    EXPECT_EQ(back.get("game", "save"), "evil.sav [launcher]  check_updates = false");
    // The injected text did not reach the real [launcher] section, which keeps its default.
    EXPECT_EQ(back.get("launcher", "check_updates"), "true");
    EXPECT_EQ(back.get("mod_settings", "bad mod / x"), "y z");
}

// Every way a save can fail: it reports false and the previous file stays as it was.
TEST(ConfigSave, FailuresKeepTheOldFile) {
    TempDir tmp;
    kiln::Config c;
    kiln::config_load(tmp.path("absent.ini"), c);
    c.set("audio", "volume", "7");
    const std::string old_text = "[audio]\nvolume = 42\n";
    std::string path = tmp.path("tkvp.ini");
    // Restores the old file and removes any leftover temporary file, so each case starts from the
    // same state.
    auto reset = [&] {
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::remove_all(path + ".tmp", ec);
        std::ofstream(path, std::ios::binary) << old_text;
    };

    // the temporary file's place is taken by a folder
    reset();
    // A folder with content at the temporary name blocks creating the temporary file, so neither
    // function can start writing.
    fs::create_directories(path + ".tmp/inside");
    EXPECT_FALSE(kiln::config_save(path, c));
    EXPECT_FALSE(kiln::config_write_default(path));
    EXPECT_EQ(read_bytes(path), old_text);

    // the file is a non-empty folder: the rename fails and the temporary file goes away
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::remove_all(path + ".tmp", ec);
    // The target is a folder that cannot be replaced, so the step that puts the finished temporary
    // file in place fails. The folder's content must survive.
    fs::create_directories(fs::path(path) / "keep");
    EXPECT_FALSE(kiln::config_save(path, c));
    EXPECT_FALSE(kiln::config_write_default(path));
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "keep"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // the folder it should go into is a file
    std::string blocked = tmp.path("plain") + "/tkvp.ini";
    std::ofstream(tmp.path("plain")) << "x";
    EXPECT_FALSE(kiln::config_save(blocked, c));
    EXPECT_FALSE(kiln::config_write_default(blocked));

    // the disk fills up halfway through
    reset();
    if (test_support::have_file_size_limit()) {
        bool saved_ok, default_ok;
        {
            // Both writes produce the full template, which the test expects to exceed 1000 bytes.
            // The inner block lifts the limit before anything is read back.
            test_support::FileSizeLimit limit(1000);
            ASSERT_TRUE(limit.active);
            saved_ok = kiln::config_save(path, c);
            default_ok = kiln::config_write_default(path);
        }
        EXPECT_FALSE(saved_ok);
        EXPECT_FALSE(default_ok);
        EXPECT_EQ(read_bytes(path), old_text);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
    } else {
        test_support::leave_out("a full disk: no per-process file size limit on this platform");
    }

    // and once the way is clear the save goes through
    ASSERT_TRUE(kiln::config_save(path, c));
    kiln::Config back;
    kiln::config_load(path, back);
    // The range 0 to 100 accepts the saved 7, showing the value, not just the file, came back.
    EXPECT_EQ(back.get_int("audio", "volume", 0, 100), 7);
}

}  // namespace
