// The Mods page of the settings panel on a real offscreen window: the list of mods with options,
// opening one, and choices written to tkvp.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "settings_panel_fixture.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using settings_test::Fixture;
using settings_test::id_of;

kiln::ModSetting option(const std::string& id, const std::string& label, const std::string& def,
                        std::vector<std::pair<std::string, std::string>> choices, const std::string& hint = "") {
    kiln::ModSetting s;
    s.id = id;
    s.label = {label, label + " (pt)"};
    s.hint = {hint, ""};
    for (auto& [cid, clabel] : choices) s.choices.push_back({cid, {clabel, ""}});
    s.default_choice = def;
    return s;
}

kiln::ModSettings mod(const std::string& name, const std::string& version, bool enabled,
                      std::vector<kiln::ModSetting> settings) {
    return kiln::ModSettings{name, version, enabled, std::move(settings)};
}

kiln::ModSetting speed() {
    return option("speed", "Game speed", "normal", {{"slow", "Slow"}, {"normal", "Normal"}, {"fast", "Fast"}},
                  "How fast matches run.");
}

ImGuiID list_entry(const std::string& name) {
    ImGuiWindow* page = Fixture::child("page");
    return page ? id_of(page->ID, ("###" + name).c_str()) : 0;
}

}  // namespace

TEST(ModOptionsPage, WithoutModsANoteSaysWhereModsComeFrom) {
    struct Case {
        bool in_game;
        kiln::Language language;
        const char* subtitle;
        const char* note;
    };
    const Case cases[] = {
        {false, kiln::Language::en, "Settings of the installed mods.",
         "No installed mod has options. Mods are added in the Mods tab."},
        {true, kiln::Language::en, "Settings of the mods in use.", "No mod in use has options."},
        {false, kiln::Language::pt, "Configurações dos mods instalados.",
         "Nenhum mod instalado tem opções. Os mods se adicionam na aba Mods."},
    };
    Fixture f;
    for (const Case& c : cases) {
        kiln::set_language(c.language);
        f.options.in_game = c.in_game;
        f.open("Mods");
        EXPECT_TRUE(f.shows(c.subtitle)) << f.text;
        EXPECT_TRUE(f.shows(c.note)) << f.text;
    }
}

TEST(ModOptionsPage, ListsModsAndOpensOnlyEnabledOnes) {
    Fixture f;
    f.options.mods = {mod("Bright Kits", "1.2", true, {speed()}), mod("Old Balls", "", false, {speed()}),
                      mod("Plain", "", true, {speed()})};
    f.open("Mods");
    EXPECT_TRUE(f.shows("Bright Kits  v1.2")) << f.text;
    EXPECT_TRUE(f.shows("Old Balls  (off)")) << f.text;
    EXPECT_TRUE(f.shows("Plain")) << f.text;
    EXPECT_EQ(std::count(f.text.begin(), f.text.end(), '>'), 2) << "an arrow for each enabled mod: " << f.text;
    EXPECT_FALSE(f.shows("Plain  v")) << f.text;

    kiln::set_language(kiln::Language::pt);
    f.frame();
    EXPECT_TRUE(f.shows("Old Balls  (desligado)")) << f.text;
    kiln::set_language(kiln::Language::en);

    // A disabled or missing mod shows the list and drops the selection.
    for (const char* name : {"Old Balls", "Nobody"}) {
        kiln::ui::open_mod_settings(name);
        f.frame();
        EXPECT_TRUE(f.shows("Settings of the installed mods.")) << name << f.text;
    }
    f.options.mods[1].enabled = true;
    f.frame();
    EXPECT_TRUE(f.shows("Settings of the installed mods.")) << "the selection was dropped";

    // A click on an entry opens its options in the next frame; "< Mods" goes back.
    f.press(list_entry("Bright Kits"));
    f.frame();
    EXPECT_TRUE(f.shows("Game speed")) << f.text;
    EXPECT_TRUE(f.shows("How fast matches run.")) << f.text;
    EXPECT_TRUE(f.shows("Normal")) << f.text;
    f.press(id_of(Fixture::child("page")->ID, "< Mods"));
    f.frame();
    EXPECT_TRUE(f.shows("Settings of the installed mods.")) << f.text;

    // Another page can open the options, and turning the mod off closes them.
    kiln::ui::open_mod_settings("Plain");
    f.frame();
    EXPECT_TRUE(f.shows("Game speed")) << f.text;
    f.options.mods[2].enabled = false;
    f.frame();
    EXPECT_TRUE(f.shows("Plain  (off)")) << f.text;
    EXPECT_EQ(f.changes, 0);
}

TEST(ModOptionsPage, ChoicesAreStoredUnderTheModsName) {
    Fixture f;
    // Two entries share a name: the last enabled one is the one shown.
    f.options.mods = {mod("Dup", "1", true, {option("colour", "Kit colour", "red", {{"red", "Red"}, {"blue", "Blue"}})}),
                      mod("Dup", "2", true, {speed()}),
                      mod("Dup", "3", false, {option("ghost", "Ghost option", "a", {{"a", "A"}})})};
    f.config.set("mod_settings", "Dup / speed", "Fast");  // not a choice id (they are case-sensitive)
    f.open("Mods");
    kiln::ui::open_mod_settings("Dup");
    f.frame();
    EXPECT_TRUE(f.shows("Game speed")) << f.text;
    EXPECT_FALSE(f.shows("Kit colour")) << f.text;
    EXPECT_FALSE(f.shows("Ghost option")) << f.text;
    EXPECT_TRUE(f.shows("{ Normal }")) << "the default is shown: " << f.text;

    ImGuiWindow* page = Fixture::child("page");
    ASSERT_NE(page, nullptr);
    ImGuiID combo = id_of(id_of(id_of(page->ID, "mod_options"), "speed"), "##choice");
    auto pick = [&](int index, const char* label) {
        f.press(combo);
        ImGuiWindow* list = Fixture::combo_list();
        ASSERT_NE(list, nullptr);
        f.press(ImHashStr(label, 0, ImHashData(&index, sizeof index, list->ID)));
        f.frame();
    };
    pick(1, "Normal");  // the current choice: nothing is written
    EXPECT_EQ(f.changes, 0);
    EXPECT_FALSE(settings_test::fs::exists(f.path));

    pick(2, "Fast");
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.config.get("mod_settings", "dup / speed"), "fast");
    EXPECT_NE(f.file().find("[mod_settings]\ndup / speed = fast\n"), std::string::npos) << f.file();
    EXPECT_TRUE(f.shows("{ Fast }")) << f.text;
    EXPECT_TRUE(f.shows("Saved to tkvp.ini.")) << f.text;
}

// What a mod's files say is shown with the console's escapes: ImGui drew the 8-bit CSI as "?",
// dropped the bidirectional marks without a trace and showed stray bytes as the replacement
// character.
TEST(ModOptionsPage, AModsTextsAreShownEscaped) {
    Fixture f;
    const std::string name = "Kit\xE2\x80\x8F\xFF";
    f.options.mods = {mod(name, "1\xC2\x9B", true,
                          {option("speed", "Sp\xE2\x80\xAE" "eed", "n", {{"n", "N\xED\xA0\x80"}}, "h\xD8\x9C")})};
    f.open("Mods");
    EXPECT_TRUE(f.shows("Kit\\u200f\\xff  v1\\u009b")) << f.text;
    f.press(list_entry(name));
    f.frame();
    for (const char* shown : {"Kit\\u200f\\xff", "Sp\\u202eeed", "h\\u061c", "{ N\\xed\\xa0\\x80 }"})
        EXPECT_TRUE(f.shows(shown)) << shown << "\n" << f.text;
    for (const char* raw : {"\xE2\x80\x8F", "\xFF", "\xC2\x9B", "\xE2\x80\xAE", "\xD8\x9C", "\xED\xA0"})
        EXPECT_FALSE(f.shows(raw)) << f.text;
}
