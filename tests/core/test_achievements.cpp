/*
 * Tests the achievements code: conditions judged against GameFacts, facts taken from a save
 * summary, definitions loaded from a folder's achievements/achievements.json, icon paths kept
 * inside that folder, and the per-save state file that is loaded, updated with unlock times and
 * written back through a temporary file. Each test builds its inputs with the small helpers below,
 * either as files in a fresh scratch folder or directly in memory. Tests that set the language or
 * the time zone change process-wide settings, so they set what they need before checking.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "kiln/achievements.h"
#include "kiln/language.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Parses text into a Json and records a non-fatal failure with the text and the parser's message
// when parsing fails; the test then carries on with whatever value the parser left behind.
kiln::Json json(const std::string& text) {
    kiln::Json value;
    std::string error;
    EXPECT_TRUE(kiln::json_parse(text, value, error)) << text << ": " << error;
    return value;
}

// Missing parent folders are made first, so tests can write nested files such as
// achievements/achievements.json straight into a fresh scratch folder; the unnamed stream closes
// at the end of the statement, so the bytes are on disk before the next line.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the file as raw bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder per test.
fs::path scratch(const std::string& name) {
    // The folder lives under the build folder and is wiped first, so files left by an earlier run
    // cannot change the outcome; nothing removes it afterwards, so each test needs its own name.
    fs::path dir = fs::path(VK3_BINARY_DIR) / "achievement_tests" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void set_tz(const char* tz) { test_support::set_time_zone(tz); }

// A path as the library joins it: each '|' becomes the platform's separator (a backslash on Windows).
std::string joined(std::string text) {
    // For example, joined("a|b") gives "a/b" on POSIX and "a\b" on Windows, which lets one table
    // of expected paths serve every platform while any '/' written inside an icon name stays as it
    // is.
    for (char& c : text)
        if (c == '|') c = char(fs::path::preferred_separator);
    return text;
}

kiln::GameFacts valid_facts() {
    kiln::GameFacts f;
    f.valid = true;
    f.chapter = 5;
    f.level = 10;
    f.members = 8;
    f.play_frames = 324000;  // 1.5 hours
    f.units = {7, 300};
    return f;
}

// Each case gives the condition text, whether it parses, whether it is met by valid_facts, whether
// it is met by empty facts, and the exact error when it does not parse. The cases expect a missing
// op to mean equality, has_unit to drop the fraction (300.9 matches unit 300), a value of 65836 to
// match unit 300 even with a nonsense op (65836 - 65536 = 300), a null "all" to be passed over,
// and a non-list "any" to be left unchecked once "all" is a list.
TEST(AchievementCondition, Table) {
    struct Case {
        const char* condition;
        bool ok, met_valid, met_invalid;
        const char* error;
    } cases[] = {
        {R"({"source":"save","field":"saved"})", true, true, false, ""},
        {R"({"source":"save","field":"chapter","value":5})", true, true, false, ""},
        {R"({"source":"save","field":"chapter","op":">","value":5})", true, false, false, ""},
        {R"({"source":"save","field":"chapter","op":"<","value":6})", true, true, false, ""},
        {R"({"source":"save","field":"level","op":"==","value":10})", true, true, false, ""},
        {R"({"source":"save","field":"level","op":"!=","value":10})", true, false, false, ""},
        {R"({"source":"save","field":"members","op":"<=","value":8})", true, true, false, ""},
        {R"({"source":"save","field":"play_hours","value":1.5})", true, true, false, ""},
        {R"({"source":"save","field":"play_hours","value":1.5000001})", true, false, false, ""},
        {R"({"source":"save","field":"has_unit","value":300.9})", true, true, false, ""},
        {R"({"source":"save","field":"has_unit","op":"nonsense","value":65836})", true, true, false, ""},
        {R"({"source":"save","field":"has_unit","value":8})", true, false, false, ""},
        {R"({"source":"save","field":"has_unit","value":1e300})", true, false, false, ""},
        {R"({"all":[{"source":"save","field":"saved"},{"source":"save","field":"level","value":11}]})", true, false, false, ""},
        {R"({"all":[{"source":"save","field":"saved"},{"source":"save","field":"level","value":10}]})", true, true, false, ""},
        {R"({"any":[{"source":"save","field":"level","value":11},{"source":"save","field":"chapter","op":"<","value":9}]})", true, true, false, ""},
        {R"({"all":null,"any":[{"source":"save","field":"saved"}]})", true, true, false, ""},
        {R"({"all":[{"source":"save","field":"saved"}],"any":5})", true, true, false, ""},
        {R"([1])", false, false, false, "a condition must be an object"},
        {R"({"all":[]})", false, false, false, "\"all\" must be a list of conditions"},
        {R"({"all":{}})", false, false, false, "\"all\" must be a list of conditions"},
        {R"({"any":[]})", false, false, false, "\"any\" must be a list of conditions"},
        {R"({"any":"x"})", false, false, false, "\"any\" must be a list of conditions"},
        {R"({"field":"saved"})", false, false, false, "unknown source \"\" (only \"save\" so far)"},
        {R"({"source":"disk","field":"saved"})", false, false, false, "unknown source \"disk\" (only \"save\" so far)"},
        {R"({"source":"save","field":"chapter","value":"5"})", false, false, false, "\"chapter\" needs a number in \"value\""},
        {R"({"source":"save","field":"coins","value":5})", false, false, false, "unknown field \"coins\""},
        {R"({"source":"save","field":"coins"})", false, false, false, "\"coins\" needs a number in \"value\""},
        {R"({"source":"save","field":"level","op":"=>","value":5})", false, false, false, "unknown op \"=>\""},
        {R"({"source":"save","field":"level","op":null,"value":5})", false, false, false, "unknown op \"\""},
        // A malformed element is found even after the outcome is decided.
        {R"({"any":[{"source":"save","field":"saved"},{"source":"save","field":"level","op":"~","value":1}]})", false, false,
         false, "unknown op \"~\""},
    };
    // A default GameFacts stands in for facts from no usable save; every case expects such facts
    // to meet nothing.
    kiln::GameFacts invalid;
    for (const auto& c : cases) {
        kiln::Json condition = json(c.condition);
        for (bool valid : {true, false}) {
            // met starts as the opposite of the expected answer, so a call that reports success
            // without ever writing met fails the check instead of passing by chance.
            bool met = !(valid ? c.met_valid : c.met_invalid);
            std::string error;
            // The error text is only compared when parsing fails; after a success its content is
            // not checked.
            bool ok = kiln::achievement_condition(condition, valid ? valid_facts() : invalid, met, error);
            EXPECT_EQ(ok, c.ok) << c.condition;
            if (ok) EXPECT_EQ(met, valid ? c.met_valid : c.met_invalid) << c.condition << (valid ? " (valid)" : " (invalid)");
            else EXPECT_EQ(error, c.error) << c.condition;
        }
    }
}

// A usable summary must have is_save set, empty cleared and no unknown format; its chapter, play
// time and team come across as the facts' chapter, play_frames and units.
TEST(AchievementFacts, FromSaveSummary) {
    kiln::SaveSummary s;
    s.is_save = true;
    s.empty = false;
    s.chapter = 3;
    s.level = 4;
    s.members = 5;
    s.play_frames = 6;
    s.team = {1, 2};
    kiln::GameFacts f = kiln::game_facts(s);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.chapter, 3);
    EXPECT_EQ(f.play_frames, 6u);
    EXPECT_EQ(f.units, (std::vector<uint16_t>{1, 2}));

    // Each pass breaks exactly one of the three flags, and the test expects invalid facts with the
    // chapter zeroed and no units every time, so no field of a broken summary can leak into the
    // facts.
    for (int broken = 0; broken < 3; ++broken) {
        kiln::SaveSummary b = s;
        if (broken == 0) b.is_save = false;
        if (broken == 1) b.empty = true;
        if (broken == 2) b.unknown_format = true;
        kiln::GameFacts g = kiln::game_facts(b);
        EXPECT_FALSE(g.valid);
        EXPECT_EQ(g.chapter, 0);
        EXPECT_TRUE(g.units.empty());
    }
}

// Three entries are well formed (first, pt_only, veteran) and the other seven each fail for a
// different reason, including a second "first" that loses to the earlier one. "hidden": 1 is a
// number, not a boolean, and names are given either per language or as a plain string.
const char* kDefinitions = R"({
  "achievements": [
    {"id": "first", "name": {"en": "First steps", "pt": "Primeiros passos"},
     "description": "Save once", "icon": "first.png", "hidden": true,
     "condition": {"source": "save", "field": "saved"}},
    {"id": "pt_only", "name": {"pt": "Só português"}, "hidden": 1,
     "condition": {"source": "save", "field": "chapter", "value": 2}},
    {"name": "no id", "condition": {"source": "save", "field": "saved"}},
    {"id": "first", "condition": {"source": "save", "field": "saved"}},
    {"id": "no_condition"},
    {"id": "empty_all", "condition": {"all": []}},
    {"id": "no_source", "condition": {"field": "level", "value": 1}},
    {"id": "string_value", "condition": {"source": "save", "field": "chapter", "value": "3"}},
    {"id": "bad_op", "condition": {"source": "save", "field": "level", "op": "=>", "value": 3}},
    {"id": "veteran", "name": "Veteran", "icon": "sub/vet.png",
     "condition": {"source": "save", "field": "play_hours", "value": 1.5}}
  ]
})";

TEST(AchievementDefinitions, LoadsGoodOnesAndLogsTheRest) {
    fs::path dir = scratch("definitions");
    write_file(dir / "achievements" / "achievements.json", kDefinitions);
    kiln::Achievements a;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.load_definitions(dir.string(), error)) << error;
    std::string log = testing::internal::GetCapturedStderr();

    std::string file = (dir / "achievements" / "achievements.json").string();
    std::string expected;
    for (auto [id, reason] : std::vector<std::pair<std::string, std::string>>{
             {"", "no \"id\""},
             {"first", "repeated"},
             {"no_condition", "a condition must be an object"},
             {"empty_all", "\"all\" must be a list of conditions"},
             {"no_source", "unknown source \"\" (only \"save\" so far)"},
             {"string_value", "\"chapter\" needs a number in \"value\""},
             {"bad_op", "unknown op \"=>\""},
         })
        expected += "[achievements] " + file + ": \"" + id + "\" left out: " + reason + "\n";
    EXPECT_EQ(log, expected);

    // Only the accepted entries remain, in the order they appear in the file.
    ASSERT_EQ(a.items.size(), 3u);
    EXPECT_EQ(a.dir, dir.string());
    const kiln::Achievement& first = a.items[0];
    const kiln::Achievement& pt_only = a.items[1];
    const kiln::Achievement& veteran = a.items[2];
    EXPECT_EQ(first.id, "first");
    EXPECT_TRUE(first.hidden);
    EXPECT_FALSE(pt_only.hidden);  // not a boolean
    EXPECT_EQ(veteran.id, "veteran");
    EXPECT_EQ(first.condition.get("field").as_string(), "saved");

    // pt_only has no English name, so name() falls back to the id, and a missing description comes
    // back empty. A description or name written as a plain string reads the same in every
    // language.
    EXPECT_EQ(first.name(), "First steps");
    EXPECT_EQ(first.description(), "Save once");
    EXPECT_EQ(pt_only.name(), "pt_only");
    EXPECT_EQ(pt_only.description(), "");
    // The language is a global setting, so it is put back to English at the end to keep it from
    // leaking into later tests.
    kiln::set_language(kiln::Language::pt);
    EXPECT_EQ(first.name(), "Primeiros passos");
    EXPECT_EQ(first.description(), "Save once");
    EXPECT_EQ(pt_only.name(), "Só português");
    EXPECT_EQ(veteran.name(), "Veteran");
    kiln::set_language(kiln::Language::en);

    // An icon resolves to the definitions folder, then achievements, then the icon name as
    // written; an entry without an icon gets an empty path.
    EXPECT_EQ(a.icon_path(first), test_support::utf8(dir / "achievements" / "first.png"));
    EXPECT_EQ(a.icon_path(veteran), test_support::utf8(dir / "achievements" / "sub/vet.png"));
    EXPECT_EQ(a.icon_path(pt_only), "");

    // Loading again replaces the definitions.
    write_file(dir / "achievements" / "achievements.json", "{\"achievements\": []}");
    // The second load sees an empty list and must leave no items behind from the first load.
    EXPECT_TRUE(a.load_definitions(dir.string(), error));
    EXPECT_TRUE(a.items.empty());
}

// Checks the exact errors: a missing file names the path it tried, and a parse error names the
// file and the line. A file with no "achievements" key, a non-list value or a top-level array
// still loads, just with no items.
TEST(AchievementDefinitions, FileProblems) {
    fs::path dir = scratch("file_problems");
    kiln::Achievements a;
    std::string error;
    fs::path file = dir / "achievements" / "achievements.json";
    EXPECT_FALSE(a.load_definitions(dir.string(), error));
    EXPECT_EQ(error, "cannot read " + file.string());

    write_file(file, "{\n\"achievements\": [,]}");
    EXPECT_FALSE(a.load_definitions(dir.string(), error));
    EXPECT_EQ(error, file.string() + ": line 2: unexpected character");
    EXPECT_TRUE(a.items.empty());

    for (const char* text : {"{}", "{\"achievements\": {}}", "[]"}) {
        write_file(file, text);
        EXPECT_TRUE(a.load_definitions(dir.string(), error)) << text;
        EXPECT_TRUE(a.items.empty());
    }

    // An empty folder means the current one.
    EXPECT_FALSE(a.load_definitions("", error));
    // The empty folder becomes "." joined with the platform's separators.
    EXPECT_EQ(error, joined("cannot read .|achievements|achievements.json"));
}

// An icon is kept only if it stays inside the achievements folder. "sub/../c.png" stays inside and
// is kept exactly as written, while absolute paths, a bare "..", and names that climb out through
// ".." all give an empty path.
TEST(AchievementDefinitions, IconsStayInsideTheFolder) {
    kiln::Achievements a;
    a.dir = "/games/vk3";
    struct Case {
        const char* icon;
        const char* path;
    } cases[] = {
        {"", ""},
        {"a.png", "/games/vk3|achievements|a.png"},
        {"sub/b.png", "/games/vk3|achievements|sub/b.png"},
        {"sub/../c.png", "/games/vk3|achievements|sub/../c.png"},
        {"/etc/passwd", ""},
        {"../tkvp.ini", ""},
        {"sub/../../tkvp.ini", ""},
        {"..", ""},
    };
    for (const auto& c : cases) {
        kiln::Achievement item;
        item.icon = c.icon;
        EXPECT_EQ(a.icon_path(item), joined(c.path)) << c.icon;
    }
    kiln::Achievement plain;
    plain.icon = "a.png";
    // With an empty folder the icon path starts from ".".
    a.dir = "";
    EXPECT_EQ(a.icon_path(plain), joined(".|achievements|a.png"));
}

// Builds three definitions in memory without any file. lvl is met by valid_facts (level 10), late
// is not (chapter 5, not 9), and saved is met by any valid facts. lvl's icon lies inside the
// folder, while "../outside.png" escapes it, so its written icon is null.
kiln::Achievements three_definitions() {
    kiln::Achievements a;
    a.items.resize(3);
    const char* conditions[] = {R"({"source":"save","field":"level","value":10})",
                                R"({"source":"save","field":"chapter","value":9})",
                                R"({"source":"save","field":"saved"})"};
    const char* ids[] = {"lvl", "late", "saved"};
    for (int i = 0; i < 3; ++i) {
        a.items[size_t(i)].id = a.items[size_t(i)].name_en = ids[i];
        a.items[size_t(i)].condition = json(conditions[i]);
    }
    a.items[0].icon = "lvl.png";
    a.items[2].icon = "../outside.png";
    return a;
}

// The final extension of the file name is replaced by ".achievements.json", or the suffix is added
// when there is none; a dot in a folder name does not count as an extension.
TEST(AchievementState, StatePaths) {
    EXPECT_EQ(kiln::Achievements::state_path("saves/club-1.sav"), "saves/club-1.achievements.json");
    EXPECT_EQ(kiln::Achievements::state_path("saves/a.b.sav"), "saves/a.b.achievements.json");
    EXPECT_EQ(kiln::Achievements::state_path("saves/plain"), "saves/plain.achievements.json");
    EXPECT_EQ(kiln::Achievements::state_path("x.dir/plain"), "x.dir/plain.achievements.json");
}

TEST(AchievementState, UnlockSaveAndReload) {
    // The fixed offset of -03:00 lets the timestamp pattern below demand that exact suffix.
    set_tz("BRT3");
    fs::path dir = scratch("round_trip");
    std::string save = (dir / "club-1.sav").string();
    kiln::Achievements a = three_definitions();
    std::string error;

    // Nothing loaded: nothing to write.
    EXPECT_TRUE(a.save_state(error));
    // With no save attached yet, save_state reports success without writing anything.
    EXPECT_TRUE(fs::is_empty(dir));

    a.load_state(save);
    EXPECT_EQ(a.save, save);
    EXPECT_TRUE(a.states.empty());
    EXPECT_EQ(a.unlocked_count(), 0);

    // Empty facts unlock nothing; update returns the indexes into items of the achievements
    // unlocked by this call, here lvl and saved.
    EXPECT_TRUE(a.update(kiln::GameFacts{}).empty());
    std::vector<size_t> unlocked = a.update(valid_facts());
    ASSERT_EQ(unlocked, (std::vector<size_t>{0, 2}));
    std::string when = a.status("lvl").unlocked_at;
    EXPECT_TRUE(std::regex_match(when, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-03:00)"))) << when;
    // The test expects both unlocks from one update to carry the same timestamp.
    EXPECT_EQ(a.status("saved").unlocked_at, when);
    EXPECT_FALSE(a.status("late").unlocked);
    EXPECT_EQ(a.unlocked_count(), 2);

    ASSERT_TRUE(a.save_state(error)) << error;
    // Records follow the definition order. The save is named by its file name only, the version is
    // 1, locked entries have a null unlocked_at, and the icon is written relative to the
    // definitions folder, or null when there is none or it leaves the folder.
    std::string expected = "{\n"
                           "  \"save\": \"club-1.sav\",\n"
                           "  \"version\": 1,\n"
                           "  \"achievements\": [\n"
                           "    {\n"
                           "      \"id\": \"lvl\",\n"
                           "      \"unlocked\": true,\n"
                           "      \"unlocked_at\": \"" + when + "\",\n"
                           "      \"icon\": \"achievements/lvl.png\"\n"
                           "    },\n"
                           "    {\n"
                           "      \"id\": \"late\",\n"
                           "      \"unlocked\": false,\n"
                           "      \"unlocked_at\": null,\n"
                           "      \"icon\": null\n"
                           "    },\n"
                           "    {\n"
                           "      \"id\": \"saved\",\n"
                           "      \"unlocked\": true,\n"
                           "      \"unlocked_at\": \"" + when + "\",\n"
                           "      \"icon\": null\n"
                           "    }\n"
                           "  ]\n"
                           "}\n";
    EXPECT_EQ(read_file(dir / "club-1.achievements.json"), expected);
    // After a good write the temporary file must be gone.
    EXPECT_FALSE(fs::exists(dir / "club-1.achievements.json.tmp"));

    // Read back by a fresh holder: the first unlock time stays even when met again later.
    kiln::Achievements b = three_definitions();
    b.load_state(save);
    EXPECT_EQ(b.unlocked_count(), 2);
    EXPECT_EQ(b.status("lvl").unlocked_at, when);
    kiln::GameFacts later = valid_facts();
    later.chapter = 9;
    // Switching to UTC shows that a new unlock takes the current zone's offset, while the stored
    // time for lvl is kept exactly as read.
    set_tz("UTC0");
    EXPECT_EQ(b.update(later), (std::vector<size_t>{1}));
    EXPECT_EQ(b.status("lvl").unlocked_at, when);
    EXPECT_TRUE(b.status("late").unlocked_at.ends_with("+00:00"));
    // An id with no record reads as locked.
    EXPECT_EQ(b.status("unknown").unlocked, false);
}

// Of the seven records, the one without an id is dropped and the other six are kept, duplicates
// included; status answers from the first record for an id. A non-boolean "unlocked" counts as
// locked, and a non-string time reads as empty.
TEST(AchievementState, KeepsUndefinedUnlocksAndReadsLooseRecords) {
    fs::path dir = scratch("loose");
    std::string save = (dir / "s.sav").string();
    write_file(dir / "s.achievements.json", R"({"achievements": [
        {"id": "gone", "unlocked": true, "unlocked_at": "2020-01-01T00:00:00+00:00"},
        {"id": "gone_locked", "unlocked": false},
        {"unlocked": true},
        {"id": "lvl", "unlocked": true},
        {"id": "late", "unlocked": "yes", "unlocked_at": 5},
        {"id": "lvl", "unlocked": false},
        {"id": "gone", "unlocked": false}
    ]})");
    kiln::Achievements a = three_definitions();
    a.load_state(save);
    EXPECT_EQ(a.states.size(), 6u);
    EXPECT_TRUE(a.status("lvl").unlocked);
    EXPECT_EQ(a.status("lvl").unlocked_at, "");
    EXPECT_FALSE(a.status("late").unlocked);
    EXPECT_EQ(a.status("late").unlocked_at, "");
    // Only defined achievements are counted, so the unlocked "gone" record is not included.
    EXPECT_EQ(a.unlocked_count(), 1);  // "gone" is not defined

    std::string error;
    ASSERT_TRUE(a.save_state(error)) << error;
    kiln::Json written = json(read_file(dir / "s.achievements.json"));
    EXPECT_EQ(written.get("save").as_string(), "s.sav");
    const auto& records = written.get("achievements").items;
    // The file written back holds the three defined ids in definition order, then the undefined
    // ones that are unlocked, each once. gone_locked is dropped because it is both undefined and
    // locked.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].get("id").as_string(), "lvl");
    EXPECT_EQ(records[0].get("unlocked_at").kind, kiln::Json::String);  // unlocked without a time: ""
    EXPECT_EQ(records[0].get("unlocked_at").text, "");
    EXPECT_EQ(records[1].get("unlocked_at").kind, kiln::Json::Null);
    EXPECT_EQ(records[3].get("id").as_string(), "gone");
    EXPECT_EQ(records[3].get("unlocked_at").as_string(), "2020-01-01T00:00:00+00:00");
    EXPECT_EQ(records[3].get("icon").kind, kiln::Json::Null);
}

// An unreadable state file is logged with its line number and "(starting over)", and all states
// are dropped; the next save then writes a full file holding the three defined records.
TEST(AchievementState, BrokenFileStartsOver) {
    fs::path dir = scratch("broken");
    std::string save = (dir / "s.sav").string();
    fs::path state = dir / "s.achievements.json";
    write_file(state, "{\"achievements\": [\n");
    kiln::Achievements a = three_definitions();
    testing::internal::CaptureStderr();
    a.load_state(save);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[achievements] " + state.string() + ": line 2: expected a value (starting over)\n");
    EXPECT_TRUE(a.states.empty());
    a.update(valid_facts());
    std::string error;
    ASSERT_TRUE(a.save_state(error)) << error;
    EXPECT_EQ(json(read_file(state)).get("achievements").items.size(), 3u);
}

TEST(AchievementState, FailedWritesLeaveTheOldFile) {
    fs::path dir = scratch("failures");
    std::string save = (dir / "s.sav").string();
    fs::path state = dir / "s.achievements.json";
    fs::path temporary = dir / "s.achievements.json.tmp";
    kiln::Achievements a = three_definitions();
    a.load_state(save);
    a.update(valid_facts());
    std::string error;

    // The rename fails: a non-empty folder stands where the file goes.
    fs::create_directories(state / "inside");
    EXPECT_FALSE(a.save_state(error));
    // The error starts with "cannot write <state>: " and is followed by a non-empty reason, and
    // the temporary is cleaned up after the failed rename.
    EXPECT_EQ(error.rfind("cannot write " + state.string() + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("cannot write " + state.string() + ": ").size());
    EXPECT_FALSE(fs::exists(temporary));
    fs::remove_all(state);

    // The temporary file cannot be opened.
    fs::create_directories(temporary / "inside");
    EXPECT_FALSE(a.save_state(error));
    // When the temporary cannot be opened, the error names the temporary path and adds no reason.
    EXPECT_EQ(error, "cannot write " + temporary.string());
    fs::remove_all(temporary);

    // The disk fills up while writing: the earlier file stays whole.
    ASSERT_TRUE(a.save_state(error)) << error;
    std::string before = read_file(state);
    // Making late unlockable changes what the next save will write, so a cut-short write would
    // differ from the file already on disk.
    a.items[1].condition = json(R"({"source":"save","field":"saved"})");
    a.update(valid_facts());
    // Without a per-process file size limit this part cannot be staged, so it is reported as left
    // out rather than failed.
    if (!test_support::have_file_size_limit())
        return test_support::leave_out("a full disk: no per-process file size limit on this platform");
    bool ok;
    {
        // A 64-byte limit is smaller than the state file, so writing the temporary fails partway;
        // the block lifts the limit before the files are read back.
        test_support::FileSizeLimit limit(64);
        ok = a.save_state(error);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write " + state.string());
    EXPECT_EQ(read_file(state), before);
    EXPECT_FALSE(fs::exists(temporary));
}

// POSIX TZ strings give the offset west of UTC, so "EET-2" is two hours ahead and yields "+02:00".
// The half-hour and quarter-hour zones check that minutes of the offset are written too.
TEST(AchievementState, TimestampOffsets) {
    struct Case {
        const char* tz;
        const char* suffix;
    } cases[] = {
        {"UTC0", "+00:00"}, {"EET-2", "+02:00"}, {"IST-5:30", "+05:30"}, {"BRT3", "-03:00"}, {"NPT-5:45", "+05:45"},
        {"NST3:30", "-03:30"},
    };
    for (const auto& c : cases) {
        set_tz(c.tz);
        std::string stamp = kiln::local_timestamp();
        EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << stamp;
        EXPECT_TRUE(stamp.ends_with(c.suffix)) << c.tz << ": " << stamp;
    }
    // The clock part is the local time: in UTC it matches the C library's own UTC time.
    set_tz("UTC0");
    // Formats a UTC time to the minute. The stamp is taken between two readings, so it must equal
    // one of them even if the minute turns over in between.
    auto minute = [](std::time_t t) {
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", std::gmtime(&t));
        return std::string(text);
    };
    std::string before = minute(std::time(nullptr));
    std::string stamp = kiln::local_timestamp().substr(0, 16);
    std::string after = minute(std::time(nullptr));
    EXPECT_TRUE(stamp == before || stamp == after) << stamp;
}

}  // namespace
