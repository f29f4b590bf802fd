/*
 * Checks reading a mod's settings description from JSON into ModSetting records and storing chosen
 * values in a Config. The parsed settings carry labels per language, where get picks the current
 * language's text and falls back to the other, and a default that falls back to the first choice.
 * Failures must report a message in the current language and keep only the settings accepted
 * before the error. Stored values live in the mod_settings section under a lowercased "mod /
 * setting" key, and they survive a save to and load from tkvp.ini.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/mod_settings.h"

namespace {

namespace fs = std::filesystem;

// Restores English on destruction, so an ASSERT that returns early still leaves English for the
// tests that follow.
struct PortugueseScope {
    PortugueseScope() { kiln::set_language(kiln::Language::pt); }
    ~PortugueseScope() { kiln::set_language(kiln::Language::en); }
};

// The settings cover a label as a plain string, as a per-language object, with one language
// missing, and of the wrong type (7). Their defaults are a matching one, none, one that differs
// only in case, and an empty one. The top-level "name" is not read.
const char* kFile = R"({
  "name": "ignored",
  "settings": [
    {"id": "difficulty", "label": "Difficulty", "hint": {"en": "How hard", "pt": "Quão difícil"},
     "options": [{"id": "easy", "label": {"en": "Easy", "pt": "Fácil"}}, {"id": "hard", "label": "Hard"}],
     "default": "hard"},
    {"id": "colour", "label": {"en": "Colour"}, "options": [{"id": "red"}, {"id": "blue", "label": 7}]},
    {"id": "Speed", "label": {"pt": "Velocidade"}, "options": [{"id": "fast"}, {"id": "slow"}], "default": "FAST"},
    {"id": "empty default", "options": [{"id": "x"}, {"id": "y"}], "default": ""}
  ]
})";

// A default that is absent, empty or not an exact match falls back to the first choice. For Speed,
// "FAST" matches no choice, so the result is "fast" only because that is listed first.
TEST(ModSettings, ParsesOptionsChoicesAndDefaults) {
    std::vector<kiln::ModSetting> out;
    std::string error;
    ASSERT_TRUE(kiln::mod_settings_parse(kFile, out, error)) << error;
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].id, "difficulty");
    ASSERT_EQ(out[0].choices.size(), 2u);
    EXPECT_EQ(out[0].choices[1].id, "hard");
    EXPECT_EQ(out[0].default_choice, "hard");
    EXPECT_EQ(out[1].default_choice, "red");    // no default
    EXPECT_EQ(out[2].default_choice, "fast");   // the default must match exactly
    EXPECT_EQ(out[3].default_choice, "x");
    EXPECT_EQ(out[1].choices[1].label.en, "");  // a label of the wrong kind is empty

    // A label given as a plain string reads the same in either language, as the Portuguese checks
    // below confirm.
    EXPECT_EQ(out[0].label.get(), "Difficulty");
    EXPECT_EQ(out[0].hint.get(), "How hard");
    EXPECT_EQ(out[0].choices[0].label.get(), "Easy");
    EXPECT_EQ(out[1].label.get(), "Colour");
    EXPECT_EQ(out[2].label.get(), "Velocidade");  // English missing: the other text
    // From here to the end of the test, get returns the Portuguese text where a label has one.
    PortugueseScope pt;
    EXPECT_EQ(out[0].label.get(), "Difficulty");
    EXPECT_EQ(out[0].hint.get(), "Quão difícil");
    EXPECT_EQ(out[0].choices[0].label.get(), "Fácil");
    EXPECT_EQ(out[1].label.get(), "Colour");
    EXPECT_EQ(out[2].label.get(), "Velocidade");
}

// Each case fails in both languages with the given message. An id holding "/", "=", brackets or a
// line break counts as no id, as does an empty or absent one. kept is how many settings were
// accepted before the failure: 1 only where a good setting precedes the bad one.
TEST(ModSettings, Failures) {
    const std::string good = R"({"id": "ok", "options": [{"id": "a"}]})";
    struct Case {
        std::string text;
        size_t kept;
        const char* en;
        const char* pt;
    } cases[] = {
        {"{\"settings\": [\n" + good + ",", 0, "line 2: expected a value", "line 2: expected a value"},
        {"{\"settings\": [" + good + R"(, {"id": "a/b", "options": [{"id": "x"}]}]})", 1, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "", "options": [{"id": "x"}]}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"options": [{"id": "x"}]}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "a=b", "options": [{"id": "x"}]}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "[a]", "options": [{"id": "x"}]}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "a\nb", "options": [{"id": "x"}]}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "a", "options": []}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "a", "options": {"id": "x"}}]})", 0, "an option without an id or choices",
         "uma opção sem id ou sem escolhas"},
        {R"({"settings": [{"id": "colour", "options": [{"id": "red"}, {"label": "Blue"}]}]})", 0,
         "colour: a choice without an id", "colour: uma escolha sem id"},
        {R"({"settings": [{"id": "colour", "options": [{"id": "red"}, {"id": 5}]}]})", 0, "colour: a choice without an id",
         "colour: uma escolha sem id"},
    };
    for (const auto& c : cases) {
        for (bool portuguese : {false, true}) {
            kiln::set_language(portuguese ? kiln::Language::pt : kiln::Language::en);
            // The output starts with three stale entries. After a failure its size equals kept, so
            // it is replaced rather than appended to.
            std::vector<kiln::ModSetting> out(3);
            std::string error;
            EXPECT_FALSE(kiln::mod_settings_parse(c.text, out, error)) << c.text;
            EXPECT_EQ(error, portuguese ? c.pt : c.en) << c.text;
            EXPECT_EQ(out.size(), c.kept) << c.text;
        }
    }
    kiln::set_language(kiln::Language::en);

    // A document with no settings array succeeds with an empty list. This includes a settings
    // value of the wrong type and a top-level array, and the stale entries are cleared.
    for (const char* none : {"{}", R"({"settings": {"id": "a"}})", R"({"settings": 3})", "[]"}) {
        std::vector<kiln::ModSetting> out(2);
        std::string error;
        EXPECT_TRUE(kiln::mod_settings_parse(none, out, error)) << none;
        EXPECT_TRUE(out.empty()) << none;
    }
}

// The key joins the mod name and the setting id, both lowercased, so "MY MOD" reads the same
// value. A stored value is returned only if it matches a choice exactly. "Fast" is not among
// lower's choices, so lower's default "slow" comes back.
TEST(ModSettings, ChoicesLiveInTheSettingsStore) {
    kiln::ModSetting speed;
    speed.id = "Speed";
    speed.choices = {{"Fast", {}}, {"Slow", {}}};
    speed.default_choice = "Slow";
    kiln::ModSetting lower = speed;
    lower.choices = {{"fast", {}}, {"slow", {}}};
    lower.default_choice = "slow";

    kiln::Config config;
    EXPECT_EQ(kiln::mod_setting_get(config, "My Mod", speed), "Slow");
    kiln::mod_setting_set(config, "My Mod", "Speed", "Fast");
    const kiln::Config::Entry* entry = config.find("mod_settings", "my mod / speed");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value, "Fast");
    EXPECT_EQ(config.values.count("mod_settings.my mod / speed"), 1u);
    EXPECT_EQ(kiln::mod_setting_get(config, "My Mod", speed), "Fast");
    EXPECT_EQ(kiln::mod_setting_get(config, "MY MOD", speed), "Fast");
    EXPECT_EQ(kiln::mod_setting_get(config, "My Mod", lower), "slow");  // choices compare case-sensitively
    EXPECT_EQ(kiln::mod_setting_get(config, "Other", speed), "Slow");

    // Through tkvp.ini and back.
    fs::path dir = fs::path(VK3_BINARY_DIR) / "mod_settings_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string ini = (dir / "tkvp.ini").string();
    ASSERT_TRUE(kiln::config_save(ini, config));
    std::ifstream in(ini, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[mod_settings]"), std::string::npos);
    EXPECT_NE(text.str().find("\nmy mod / speed = Fast\n"), std::string::npos) << text.str();
    kiln::Config loaded;
    ASSERT_TRUE(kiln::config_load(ini, loaded));
    EXPECT_EQ(kiln::mod_setting_get(loaded, "My Mod", speed), "Fast");
}

}  // namespace
