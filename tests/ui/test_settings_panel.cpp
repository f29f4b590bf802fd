// The settings panel on a real offscreen window: navigation, the built-in pages in both
// languages, the saving rule against a real file, and Restore defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings_panel_fixture.h"

// The same AddressSanitizer hook: no leak report for this binary.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using settings_test::Fixture;
using settings_test::id_of;

// The id of an item inside the settings table `table` of the page area.
ImGuiID page_item(const char* table, const char* label) {
    // Ids nest the page window, then the table, then the label; without a page child this gives 0.
    ImGuiWindow* page = Fixture::child("page");
    return page ? id_of(id_of(page->ID, table), label) : 0;
}
ImGuiID page_checkbox(const char* table, const char* key) {
    ImGuiWindow* page = Fixture::child("page");
    // A checkbox sits under its key inside the table, with the box itself under "###value".
    return page ? id_of(id_of(id_of(page->ID, table), key), "###value") : 0;
}

}  // namespace

TEST(SettingsPanel, NavigationListsTheBuiltInPagesInBothLanguages) {
    struct Case {
        kiln::Language language;
        bool in_game;
        const char* heading;
        const char* video;
        bool launcher;
    };
    const Case cases[] = {
        {kiln::Language::en, false, "SETTINGS", "Video", true},
        {kiln::Language::pt, false, "CONFIGURAÇÕES", "Vídeo", true},
        {kiln::Language::en, true, "SETTINGS", "Video", false},
    };
    // One fixture serves all cases; the language is global and is set anew before each frame.
    Fixture f;
    for (const Case& c : cases) {
        kiln::set_language(c.language);
        // In the game the Launcher page is left out of the navigation.
        f.options.in_game = c.in_game;
        f.frame();
        ImGuiWindow* nav = Fixture::child("nav");
        ASSERT_NE(nav, nullptr);
        EXPECT_TRUE(f.shows(c.heading)) << f.text;
        EXPECT_TRUE(f.shows(c.video)) << f.text;
        EXPECT_EQ(f.shows("Launcher"), c.launcher) << f.text;
        // The footer line appears in the chosen language.
        EXPECT_TRUE(f.shows(c.language == kiln::Language::pt ? "Tudo é salvo na hora." : "Everything is saved right away."));
    }
}

TEST(SettingsPanel, PagesShowTheirRowsAndConditionalRows) {
    Fixture f;
    f.open("Audio");
    EXPECT_TRUE(f.shows("Volume")) << f.text;
    EXPECT_TRUE(f.shows("100%")) << f.text;  // the default, a single percent sign

    f.open("Shortcuts");
    EXPECT_TRUE(f.shows("Extra features of the port.")) << f.text;
    EXPECT_TRUE(f.shows("4×")) << f.text;
    EXPECT_TRUE(f.shows("How far back")) << f.text;  // rewind is on by default
    EXPECT_TRUE(f.shows("30 seconds")) << f.text;
    EXPECT_FALSE(f.shows("Discord presence")) << "only in the game";

    // A stored value that is not one of the items still shows in the preview.
    f.config.set("game", "rewind_seconds", "45");
    f.frame();
    EXPECT_TRUE(f.shows("45 seconds")) << f.text;
    // Turning rewind off hides the row for its length.
    f.config.set("game", "rewind", "false");
    f.frame();
    EXPECT_FALSE(f.shows("How far back")) << f.text;
    // In the game the Shortcuts page adds the Discord presence row.
    f.options.in_game = true;
    f.frame();
    EXPECT_TRUE(f.shows("Discord presence")) << f.text;

    f.options.in_game = false;
    // The Launcher page exists only outside the game, so in_game goes back first.
    f.open("Launcher");
    EXPECT_TRUE(f.shows("Language (Idioma)")) << f.text;
    EXPECT_TRUE(f.shows("Do not reopen when the game closes")) << f.text;
    // With close_on_play off, the row that depends on it goes away.
    f.config.set("launcher", "close_on_play", "false");
    f.frame();
    EXPECT_FALSE(f.shows("Do not reopen when the game closes")) << f.text;
    EXPECT_TRUE(f.shows("Discord presence")) << f.text;
    // Every set above went to the store only: no frame wrote anything, and the file still does not
    // exist.
    EXPECT_EQ(f.changes, 0) << "drawing saves nothing";
    EXPECT_FALSE(settings_test::fs::exists(f.path));

    // The game hosts the panel next while the Launcher page is still chosen: Video is shown.
    f.options.in_game = true;
    f.frame();
    EXPECT_FALSE(f.shows("Language (Idioma)")) << f.text;
    EXPECT_TRUE(f.shows("Advanced settings")) << f.text;
}

TEST(SettingsPanel, EveryChangeIsWrittenAtOnce) {
    Fixture f;
    f.open("Launcher");
    // One press on the close_on_play box, then a frame to draw the result.
    f.press(page_checkbox("launcher", "close_on_play"));
    f.frame();
    EXPECT_EQ(f.changes, 1);
    // The change reaches the file at once, the status line reports it and the dependent row
    // disappears.
    EXPECT_NE(f.file().find("\nclose_on_play = false\n"), std::string::npos) << f.file();
    EXPECT_TRUE(f.shows("Saved to tkvp.ini.")) << f.text;
    EXPECT_FALSE(f.shows("Do not reopen when the game closes")) << f.text;

    // Picking Portuguese switches the texts and stores the language.
    f.choose(page_item("launcher", "##language"), "Português (Brasil)");
    EXPECT_EQ(kiln::language(), kiln::Language::pt);
    EXPECT_EQ(f.config.get("ui", "language"), "pt");
    EXPECT_NE(f.file().find("\nlanguage = pt\n"), std::string::npos);
    EXPECT_TRUE(f.shows("Salvo no tkvp.ini.")) << f.text;
    EXPECT_TRUE(f.shows("Idioma (Language)")) << f.text;
    // The language pick is the second change counted.
    EXPECT_EQ(f.changes, 2);

    // The language is process-wide; English comes back so that the labels picked below match.
    kiln::set_language(kiln::Language::en);
    f.open("Shortcuts");
    f.choose(page_item("speed", "##ffspeed"), "7×");
    EXPECT_EQ(f.config.get("game", "fast_forward_speed"), "7");
    f.choose(page_item("speed", "##rewind"), "120 seconds");
    EXPECT_EQ(f.config.get("game", "rewind_seconds"), "120");
    std::string file = f.file();
    EXPECT_NE(file.find("\nfast_forward_speed = 7\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nrewind_seconds = 120\n"), std::string::npos) << file;
    // Each of the four picks counts as one change.
    EXPECT_EQ(f.changes, 4);
}

TEST(SettingsPanel, AFailedWriteKeepsTheValueAndSaysSo) {
    Fixture f;
    settings_test::fs::create_directories(f.path);  // a folder where the file should be
    f.open("Launcher");
    f.press(page_checkbox("launcher", "check_updates"));
    f.frame();
    // The new value stays in the store though the write failed, the status line says so, and the
    // attempt still counts.
    EXPECT_EQ(f.config.get("launcher", "check_updates"), "false");
    EXPECT_TRUE(f.shows("Could not write tkvp.ini.")) << f.text;
    EXPECT_EQ(f.changes, 1);
}

TEST(SettingsPanel, RestoreDefaultsKeepsOnlyTheLanguage) {
    Fixture f;
    // Non-default values across several sections: the language, the volume, a key, the mods list,
    // the save and a mod's own setting.
    f.config.set("ui", "language", "pt");
    f.config.set("audio", "volume", "15");
    f.config.set("keyboard", "a", "Q");
    f.config.set("mods", "enabled", "one, two.zip");
    f.config.set("game", "save", "team.sav");
    f.config.set("mod_settings", "My Mod / speed", "fast");
    f.frame();
    // Taken after a frame, once the bottom bar exists.
    ImGuiID restore = Fixture::host_item("Restore defaults");

    // Cancel leaves everything as it is.
    f.press(restore);
    f.frame();
    EXPECT_TRUE(f.shows("Reset all settings and controls to the defaults?")) << f.text;
    // Cancel closes the dialog, after which its Restore button is gone, and nothing changes.
    f.press(Fixture::dialog_button("Restore", "restore", "Cancel"));
    f.frame();
    EXPECT_EQ(Fixture::dialog_button("Restore", "restore", "Restore"), 0u);
    EXPECT_EQ(f.config.get("audio", "volume"), "15");
    EXPECT_EQ(f.changes, 0);

    f.press(restore);
    f.frame();
    ImGuiID ok = Fixture::dialog_button("Restore", "restore", "Restore");
    ASSERT_NE(ok, 0u);
    f.press(ok);
    f.frame();
    // Confirming makes exactly one write.
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(Fixture::dialog_button("Restore", "restore", "Restore"), 0u) << "dialog stays open";

    kiln::Config defaults;
    kiln::config_load("", defaults);
    // The expected store is what config_load gives here, plus the kept language.
    defaults.set("ui", "language", "pt");
    // Each expected key must match, and equal sizes then leave no room for the keyboard, mods,
    // save or mod entries.
    for (const auto& [key, entry] : defaults.values) EXPECT_EQ(f.config.values[key].value, entry.value) << key;
    EXPECT_EQ(f.config.find("mod_settings", "my mod / speed"), nullptr);
    EXPECT_EQ(f.config.values.size(), defaults.values.size());

    // The file holds the kept language and the default volume, and none of the removed values.
    std::string file = f.file();
    EXPECT_NE(file.find("\nlanguage = pt\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nvolume = 100\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("team.sav"), std::string::npos) << file;
    EXPECT_EQ(file.find("two.zip"), std::string::npos) << file;
    EXPECT_EQ(file.find("= fast\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("\na = Q\n"), std::string::npos) << file;
}

TEST(SettingsPanel, AHostPageHasNoBottomBar) {
    Fixture f;
    int drawn = 0;
    // A host page whose body counts its draws.
    f.options.pages.push_back({"Savestates", [&] {
                                   ++drawn;
                                   ImGui::TextUnformatted("host page body");
                               }});
    f.open("Savestates");
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(f.shows("host page body")) << f.text;
    // Host pages draw without the bottom bar: no Restore defaults button and no saving note.
    EXPECT_FALSE(f.shows("Restore defaults")) << f.text;
    EXPECT_FALSE(f.shows("Everything is saved right away.")) << f.text;

    // The host drops its pages: the panel falls back to Video.
    f.options.pages.clear();
    // Video's content and the bottom bar are back.
    f.frame();
    EXPECT_TRUE(f.shows("Advanced settings")) << f.text;
    EXPECT_TRUE(f.shows("Restore defaults")) << f.text;
}

// The environment is read on the first call only, so each case runs in a process of its own.
TEST(SettingsPanelDeathTest, OnlyTheExactPageNameOpensTheModsPage) {
    // With the threadsafe style, each EXPECT_EXIT runs the test binary again in a child, so each
    // case reads the environment afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* page;
        const char* mod;
        const char* shown;
    };
    // Only lowercase "mods" opens the mods page; with KILN_UI_MOD naming a mod, that mod's own
    // settings show.
    const Case cases[] = {
        {"mods", nullptr, "Settings of the installed mods."},
        {"Mods", nullptr, "Advanced settings"},  // the Video page
        {"mods", "Kits", "Kit colour"},
    };
    for (const Case& c : cases) {
        auto run = [&c] {
            // The variables are set in the child before the fixture builds the panel.
            test_support::set_env("KILN_UI_PAGE", c.page);
            if (c.mod) test_support::set_env("KILN_UI_MOD", c.mod);
            Fixture f;
            // One mod, Kits, with a single choice setting labelled Kit colour.
            kiln::ModSetting colour{"colour", {"Kit colour", ""}, {}, {{"red", {"Red", ""}}}, "red"};
            f.options.mods.push_back(kiln::ModSettings{"Kits", "", true, {colour}});
            f.frame();
            // The exit code carries the result, because a failed check inside the child would not
            // reach the parent.
            std::exit(f.shows(c.shown) ? 0 : 1);
        };
        // Exit code 0 is required; the empty pattern accepts any output on stderr.
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << c.page << " " << (c.mod ? c.mod : "");
    }
}
