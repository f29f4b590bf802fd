// Reading settings: INI syntax, layering over the defaults, typed getters and the language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "kiln/config.h"
#include "kiln/files.h"
#include "kiln/log.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Returns what fn wrote to stderr, where the config warnings appear.
std::string logged(const std::function<void()>& fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// Named after the test and the process id, so parallel runs do not share a folder. The error_code
// overload keeps the destructor from throwing.
struct TempDir {
    fs::path dir;
    TempDir() {
        dir = fs::temp_directory_path() /
              ("vk3_config_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(test_support::process_id()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        // Binary mode keeps line ends exactly as given.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// CRLF lines check the following. Section and key names are trimmed and lowered. Lines starting
// with ; or # are comments. The value is everything after the first =, inner ; included. A later
// duplicate wins. Keys before any section go under "", giving ".top". An empty key is kept. The
// last line needs no line feed.
TEST(ConfigRead, SyntaxSectionsKeysAndLines) {
    kiln::Config c;
    std::string log = logged([&] {
        kiln::ini_parse("top = 1\r\n"
                        "[  Video ]\r\n"
                        "Window_Scale = 3\r\n"
                        "; a comment = not a key\r\n"
                        "# another = comment\r\n"
                        "\r\n"
                        "volume\r\n"
                        "name = a = b ; not a comment\r\n"
                        "dup = first\r\n"
                        "dup = second\r\n"
                        "[broken\r\n"
                        "= empty key\r\n"
                        "\t last =  x  ",  // no final line feed
                        "mod.ini", c);
    });
    // Line numbers count from 1 over every line, comments and blanks included. Only "volume" (no
    // =) and "[broken" warn.
    EXPECT_EQ(log,
              "[config] mod.ini:7: expected \"key = value\"\n"
              "[config] mod.ini:11: expected \"key = value\"\n");
    EXPECT_EQ(c.path, "mod.ini");
    struct Want {
        const char* key;
        const char* value;
        int line;
    };
    const Want wants[] = {
        {".top", "1", 1},           {"video.window_scale", "3", 3},
        {"video.name", "a = b ; not a comment", 8},
        {"video.dup", "second", 10}, {"video.", "empty key", 12},
        {"video.last", "x", 13},
    };
    // Exactly six entries: comments, the two bad lines and the first dup add nothing.
    ASSERT_EQ(c.values.size(), std::size(wants));
    for (const Want& w : wants) {
        SCOPED_TRACE(w.key);
        ASSERT_TRUE(c.values.count(w.key));
        EXPECT_EQ(c.values.at(w.key).value, w.value);
        EXPECT_EQ(c.values.at(w.key).line, w.line);
    }
    // Lookups lower the section and key too.
    EXPECT_EQ(c.get_int("VIDEO", "WINDOW_scale", 1, 6), 3);
    EXPECT_EQ(c.get("video", "missing"), "");
    // get gives "" for a missing key; find tells it apart by returning nullptr.
    EXPECT_EQ(c.find("video", "missing"), nullptr);
    EXPECT_EQ(c.find("", "TOP")->value, "1");
}

TEST(ConfigRead, LoadLayersFileOverDefaults) {
    TempDir tmp;
    kiln::Config c;
    std::string missing = (tmp.dir / "none.ini").string();
    EXPECT_EQ(logged([&] { EXPECT_FALSE(kiln::config_load(missing, c)); }), "");
    EXPECT_EQ(c.path, missing);
    EXPECT_EQ(c.get("video", "window_scale"), "2");
    EXPECT_EQ(c.values.at("video.window_scale").line, 0);
    EXPECT_EQ(c.get("keyboard", "select"), "Right Shift, Backspace");
    EXPECT_EQ(c.get("gamepad", "fast_forward_toggle"), "");
    // The key exists with an empty value, unlike a missing one.
    EXPECT_TRUE(c.find("gamepad", "fast_forward_toggle"));

    std::string path = tmp.write("tkvp.ini", "[video]\nwindow_scale = 4\n[extra]\nthing = 1\n");
    // Values from the file replace defaults and take their line number. Unknown sections are kept,
    // and untouched defaults remain.
    std::string log = logged([&] { EXPECT_TRUE(kiln::config_load(path, c)); });
    EXPECT_EQ(log, "") << "the console shows a verb's result, not where the settings came from";
    // The settings source goes only to the log file, not stderr. Carriage returns are erased
    // because the Windows log uses CRLF.
    std::ifstream in(kiln::fs_path(kiln::log_file_path()), std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::erase(file, '\r');  // the Windows log's line ends
    EXPECT_NE(file.find("[config] settings from " + path + "\n"), std::string::npos) << file;
    EXPECT_EQ(c.get_int("video", "window_scale", 1, 6), 4);
    EXPECT_EQ(c.values.at("video.window_scale").line, 2);
    EXPECT_EQ(c.get("extra", "thing"), "1");
    EXPECT_EQ(c.get("audio", "volume"), "100");  // default kept

    // ini_load has no defaults
    EXPECT_TRUE(kiln::ini_load(path, c));
    EXPECT_EQ(c.get("audio", "volume"), "");
    EXPECT_EQ(c.get("video", "window_scale"), "4");
    EXPECT_FALSE(kiln::ini_load(missing, c));
    EXPECT_TRUE(c.values.empty());
    // a folder opens on POSIX but cannot be read
    EXPECT_FALSE(kiln::config_load(tmp.dir.string(), c));
    EXPECT_EQ(c.get("video", "window_scale"), "2");
}

// get_int reads a leading optional sign and digits and ignores trailing text ("12abc" gives 12).
// On an empty or overflowing value, or one outside [lo, hi], it warns and returns the template
// default 2. If 2 is also outside, it returns lo. An absent key returns lo silently.
TEST(ConfigRead, GetIntCases) {
    struct Case {
        const char* value;  // nullptr: key absent
        int lo, hi;
        int expected;
        const char* warning;  // "" when none
    };
    // window_scale defaults to 2 in the template, so bad values fall back to 2.
    const Case cases[] = {
        {"3", 1, 6, 3, ""},
        {"12abc", 1, 20, 12, ""},
        {"+5", 1, 6, 5, ""},
        {"-0", 0, 6, 0, ""},
        {"-2147483648", INT32_MIN, 0, INT32_MIN, ""},
        {"2147483647", 0, INT32_MAX, INT32_MAX, ""},
        {nullptr, 1, 6, 1, ""},
        {"9", 1, 6, 2, "\"9\" is not a number from 1 to 6"},
        {"0", 1, 6, 2, "\"0\" is not a number from 1 to 6"},
        {"abc", 1, 6, 2, "\"abc\" is not a number from 1 to 6"},
        {"", 1, 6, 2, "\"\" is not a number from 1 to 6"},
        {"+-3", 1, 6, 2, "\"+-3\" is not a number from 1 to 6"},
        {"- 3", 1, 6, 2, "\"- 3\" is not a number from 1 to 6"},
        {"99999999999", 1, 6, 2, "\"99999999999\" is not a number from 1 to 6"},
        {"2147483648", 0, INT32_MAX, 2, "\"2147483648\" is not a number from 0 to 2147483647"},
        {"-2147483649", INT32_MIN, 6, 2, "\"-2147483649\" is not a number from -2147483648 to 6"},
        {"99999999999999999999999999", 1, 6, 2, "\"99999999999999999999999999\" is not a number from 1 to 6"},
        // the template's 2 is out of these bounds too: the lower bound then
        {"9", 3, 6, 3, "\"9\" is not a number from 3 to 6"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(absent)");
        kiln::Config c;
        kiln::ini_parse(std::string("[video]\n\n") + (k.value ? std::string("window_scale = ") + k.value : "") + "\n",
                        "tkvp.ini", c);
        int got = 0;
        std::string log = logged([&] { got = c.get_int("video", "window_scale", k.lo, k.hi); });
        EXPECT_EQ(got, k.expected);
        EXPECT_EQ(log, *k.warning ? std::string("[config] tkvp.ini:3: ") + k.warning + "\n" : "");
    }

    // A built-in default never warns; a value set at run time reports line -1.
    kiln::Config c;
    // Defaults only; the default 2 is outside [3, 6], so get_int returns 3 without a warning.
    kiln::config_load("/nonexistent/tkvp.ini", c);
    EXPECT_EQ(logged([&] { EXPECT_EQ(c.get_int("video", "window_scale", 3, 6), 3); }), "");
    // set lowers the names, marks the entry line -1, and warnings quote c.path with -1.
    c.set("Video", "Window_Scale", "x");
    EXPECT_EQ(c.values.at("video.window_scale").line, -1);
    EXPECT_EQ(logged([&] { EXPECT_EQ(c.get_int("video", "window_scale", 1, 6), 2); }),
              "[config] /nonexistent/tkvp.ini:-1: \"x\" is not a number from 1 to 6\n");
    // a key the template lacks falls back to lo
    c.set("video", "new_key", "x");
    EXPECT_EQ(logged([&] { EXPECT_EQ(c.get_int("video", "new_key", 4, 6), 4); }),
              "[config] /nonexistent/tkvp.ini:-1: \"x\" is not a number from 4 to 6\n");
}

// Words in English and Portuguese are matched case-insensitively for ASCII only. The UTF-8 pair
// differs only in a non-ASCII byte, so the upper form is not matched. Anything unrecognised warns
// and reads false.
TEST(ConfigRead, GetBoolCases) {
    struct Case {
        const char* value;
        bool expected;
        bool warns;
    };
    const Case cases[] = {
        {"1", true, false},     {"yes", true, false},   {"YES", true, false},   {"Sim", true, false},
        {"true", true, false},  {"0", false, false},    {"false", false, false}, {"No", false, false},
        {"nao", false, false},  {"n\xC3\xA3o", false, false},
        {"N\xC3\xA3O", false, false}, {"N\xC3\x83O", false, true},  // only ASCII letters are lowered
        {"maybe", false, true}, {"", false, true},      {"on", false, true},    {"2", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        kiln::Config c;
        kiln::ini_parse(std::string("[video]\nfullscreen = ") + k.value + "\n", "tkvp.ini", c);
        // Starts opposite to the expected value, so the case only passes if get_bool returns it.
        bool got = !k.expected;
        std::string log = logged([&] { got = c.get_bool("Video", "FullScreen"); });
        EXPECT_EQ(got, k.expected);
        EXPECT_EQ(log, k.warns ? std::string("[config] tkvp.ini:2: \"") + k.value + "\" is not true or false\n" : "");
    }
    kiln::Config empty;
    // A missing key reads false without a warning.
    EXPECT_EQ(logged([&] { EXPECT_FALSE(empty.get_bool("video", "fullscreen")); }), "");

    // no fall-back to the default: a bad check_updates (default true) reads false
    kiln::Config c;
    kiln::config_load("/nonexistent/tkvp.ini", c);
    EXPECT_TRUE(c.get_bool("launcher", "check_updates"));
    c.set("launcher", "check_updates", "perhaps");
    EXPECT_EQ(logged([&] { EXPECT_FALSE(c.get_bool("launcher", "check_updates")); }),
              "[config] /nonexistent/tkvp.ini:-1: \"perhaps\" is not true or false\n");
}

// pt, pt-BR and Portugues select pt; en, english, an empty value or no key select en. Anything
// else warns and selects en.
TEST(ConfigRead, LanguageSwitch) {
    struct Case {
        const char* value;  // nullptr: no ui.language at all
        kiln::Language expected;
        bool warns;
    };
    const Case cases[] = {
        {"pt", kiln::Language::pt, false},       {"pt-BR", kiln::Language::pt, false},
        {"Portugues", kiln::Language::pt, false}, {"EN", kiln::Language::en, false},
        {"english", kiln::Language::en, false},  {"", kiln::Language::en, false},
        {nullptr, kiln::Language::en, false},    {"es", kiln::Language::en, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(absent)");
        // Sets the language opposite to the expected one first, so each case must actually switch
        // it.
        kiln::set_language(k.expected == kiln::Language::en ? kiln::Language::pt : kiln::Language::en);
        kiln::Config c;
        kiln::ini_parse(k.value ? std::string("[ui]\nlanguage = ") + k.value + "\n" : std::string(), "tkvp.ini", c);
        std::string log = logged([&] { kiln::set_language(c); });
        EXPECT_EQ(kiln::language(), k.expected);
        EXPECT_EQ(log, k.warns ? std::string("[config] tkvp.ini:2: \"") + k.value + "\" is not en or pt\n" : "");
    }
    // The last case left English, so tr returns its first argument.
    EXPECT_STREQ(kiln::tr("Play", "Jogar"), "Play");

    // set over the built-in default: line -1, also in the warning
    kiln::Config c;
    kiln::config_load("/nonexistent/tkvp.ini", c);
    c.set("UI", "Language", "pt");
    EXPECT_EQ(c.values.at("ui.language").line, -1);
    kiln::set_language(c);
    EXPECT_EQ(kiln::language(), kiln::Language::pt);
    EXPECT_STREQ(kiln::tr("Play", "Jogar"), "Jogar");
    c.set("ui", "language", "fr");
    EXPECT_EQ(logged([&] { kiln::set_language(c); }),
              "[config] /nonexistent/tkvp.ini:-1: \"fr\" is not en or pt\n");
    // An unknown value switches back to English rather than keeping pt.
    EXPECT_EQ(kiln::language(), kiln::Language::en);
}

}  // namespace
