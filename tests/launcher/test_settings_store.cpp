// The launcher's settings store over the real tkvp.ini in the installation folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kiln/config.h"
#include "paths.h"
#include "settings_store.h"

namespace {

namespace fs = std::filesystem;

// One test: every step works on the same tkvp.ini, so they must not run side by side.
TEST(SettingsStore, LoadSetReloadAndFailedWrite) {
    EXPECT_TRUE(launcher::settings().values.empty());  // nothing before the first load

    const std::string path = launcher::paths().base + "tkvp.ini";
    std::error_code ec;
    fs::remove_all(path, ec);
    std::ofstream(path, std::ios::binary) << "[ui]\nlanguage = pt\n[video]\nwindow_scale = 3\n";

    kiln::set_language(kiln::Language::en);
    launcher::settings_load();
    EXPECT_EQ(kiln::language(), kiln::Language::pt);
    EXPECT_EQ(launcher::settings().get_int("video", "window_scale", 1, 6), 3);
    EXPECT_TRUE(launcher::settings().get_bool("launcher", "check_updates"));  // a default

    // a change is written at once, as a whole template-ordered file
    launcher::settings_set("game", "save", "slot 2.sav");
    kiln::Config on_disk;
    ASSERT_TRUE(kiln::config_load(path, on_disk));
    EXPECT_EQ(on_disk.get("game", "save"), "slot 2.sav");
    EXPECT_EQ(on_disk.get("video", "window_scale"), "3");
    EXPECT_EQ(on_disk.values.at("video.wide_layout").line, 8);

    // the game rewrites the file; a reload shows its values and drops unsaved ones
    on_disk.set("audio", "volume", "20");
    on_disk.set("ui", "language", "en");
    ASSERT_TRUE(kiln::config_save(path, on_disk));
    launcher::settings().set("video", "fullscreen", "true");
    launcher::settings_load();
    EXPECT_EQ(launcher::settings().get_int("audio", "volume", 0, 100), 20);
    EXPECT_FALSE(launcher::settings().get_bool("video", "fullscreen"));
    EXPECT_EQ(kiln::language(), kiln::Language::en);

    // the language picked survives a restart
    launcher::settings_set("ui", "language", "pt");
    launcher::settings_load();
    EXPECT_EQ(kiln::language(), kiln::Language::pt);

    // the file cannot be written: logged, and the store keeps the new value
    fs::remove(path);
    fs::create_directories(fs::path(path) / "blocker");
    testing::internal::CaptureStderr();
    launcher::settings_set("audio", "volume", "33");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[launcher] cannot write " + path + "\n");
    EXPECT_EQ(launcher::settings().get_int("audio", "volume", 0, 100), 33);
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "blocker"));

    // a missing file leaves the defaults
    fs::remove_all(path);
    launcher::settings_load();
    EXPECT_EQ(launcher::settings().get_int("audio", "volume", 0, 100), 100);
    EXPECT_EQ(kiln::language(), kiln::Language::en);
}

}  // namespace
