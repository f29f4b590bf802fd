// What the release package made by tools/build.py --release holds, read from the package
// unpacked at build time (on the host): programs without debug information, the modders' guide,
// and achievement definitions with icons that the engine, the page and the pop-up read without
// a word of complaint. The page is shown by the packaged launcher in an installation copied from
// the package, and in this process over the package's definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/save_writer.h"
#include "../ui/ui_test_window.h"
#include "achievements_page.h"
#include "folder_lock.h"
#include "install_kit.h"
#include "kiln/achievements.h"
#include "kiln/json.h"
#include "kiln/language.h"
#include "kiln/png.h"
#include "kiln/ui/achievements_view.h"
#include "paths.h"
#include "settings_store.h"
#include "remove_tree.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const fs::path kUnpacked = test_support::path_from_utf8(VK3_RELEASE_UNPACKED);
const fs::path kBase = launcher::paths().base;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A save that meets every shipped condition: a late chapter, a strong and large team, long play
// and character 1 in the lineup.
std::vector<uint8_t> seasoned_save() {
    save_writer::Block b;
    b.counter = 1;
    b.play_frames = 60u * 60 * 60 * 60;  // sixty hours
    b.chapter = 9;
    b.level = 60;
    b.members = 40;
    b.team_name = "Alpha";
    b.roster = {{1, 3}};
    b.lineup[0] = 1;
    return save_writer::file(save_writer::block(b), save_writer::no_game());
}

// The achievements' names as the file gives them, English then Portuguese.
std::vector<std::pair<std::string, std::string>> names_in_file() {
    kiln::Json root;
    std::string error;
    EXPECT_TRUE(kiln::json_parse(slurp(kUnpacked / "achievements/achievements.json"), root, error)) << error;
    std::vector<std::pair<std::string, std::string>> names;
    for (const kiln::Json& a : root.get("achievements").items)
        names.emplace_back(a.get("name").get("en").as_string(), a.get("name").get("pt").as_string());
    return names;
}

}  // namespace

TEST(ReleasePackage, ProgramsWithoutDebugInformationAndTheModdersGuide) {
    // ".debug_info" names the section in both ELF and PE programs (a long PE section name
    // lives in the string table).
    std::vector<std::string> programs = {"vk3-frontend.exe", "sdk/bin/armlift.exe", "sdk/bin/dsd.exe"};
    if (VK3_RELEASE_WINDOWS) programs.push_back("SDL3.dll");
    for (const std::string& program : programs) {
        const std::string bytes = slurp(kUnpacked / program);
        ASSERT_FALSE(bytes.empty()) << program;
        EXPECT_FALSE(has(bytes, ".debug_info")) << program;
    }
    for (const char* doc : {"docs/modding/MODS.md", "docs/modding/MODS.pt-BR.md", "docs/modding/example/mod.ini",
                            "docs/modding/example/settings.json"})
        EXPECT_EQ(slurp(kUnpacked / doc), slurp(fs::path(VK3_SOURCE_DIR) / doc)) << doc;
}

TEST(ReleasePackage, AchievementDefinitionsTheEngineAcceptsWhole) {
    kiln::Achievements a;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.load_definitions(test_support::utf8(kUnpacked), error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing left out
    const auto names = names_in_file();
    ASSERT_GE(a.items.size(), 10u);
    EXPECT_EQ(a.items.size(), names.size());
    for (const kiln::Achievement& item : a.items) {
        EXPECT_NE(item.name_en, item.id) << item.id;
        for (const std::string* text : {&item.name_en, &item.name_pt, &item.description_en, &item.description_pt})
            EXPECT_FALSE(text->empty()) << item.id;
        kiln::Picture picture;
        EXPECT_TRUE(kiln::png_load(a.icon_path(item), picture)) << item.icon;
        EXPECT_EQ(picture.width, picture.height) << item.icon;
        EXPECT_GE(picture.width, 64) << item.icon;
    }
    // Each fact of a save has achievements of its own.
    std::string fields;
    for (const kiln::Achievement& item : a.items) fields += item.condition.get("field").as_string() + " ";
    for (const char* field : {"saved", "chapter", "level", "members", "play_hours", "has_unit"})
        EXPECT_TRUE(has(fields, std::string(field) + " ")) << field << ": " << fields;

    // A save that has done everything unlocks every one; a save with no game, none.
    kiln::GameFacts nothing;
    EXPECT_TRUE(a.update(nothing).empty());
    const std::vector<uint8_t> save = seasoned_save();
    EXPECT_EQ(a.update(kiln::game_facts(kiln::read_save_data(save.data(), save.size()))).size(), a.items.size());
}

// The packaged launcher, in a copy of the installation under a folder with accents and Japanese
// and with one save, opens on the Achievements page and logs no complaint about them.
TEST(ReleasePackage, PackagedLauncherShowsTheAchievementsPage) {
    const fs::path temp = make_temp("release-page");
    const fs::path inst = temp / test_support::path_from_utf8("Jogos ção 日本");
    fs::create_directories(inst);
    for (const char* entry : {"vk3-frontend.exe", "SDL3.dll", "achievements", "docs"})
        if (fs::exists(kUnpacked / entry)) fs::copy(kUnpacked / entry, inst / entry, fs::copy_options::recursive);
    put(inst / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
    write(inst / "saves/club-1.sav", seasoned_save());
    const fs::path shot = temp / "shot.bmp";  // the hook's variable reaches Windows in the ANSI code page
    test_support::set_env("SDL_VIDEO_DRIVER", "offscreen");
    test_support::set_env("SDL_RENDER_DRIVER", "software");
    test_support::set_env("VK3_LAUNCHER_SHOT", test_support::utf8(shot));
    test_support::set_env("VK3_LAUNCHER_TAB", "5");
    std::string output;
    const int code = launcher::run_process({test_support::utf8(inst / "vk3-frontend.exe")}, output, test_support::utf8(inst));
    test_support::unset_env("VK3_LAUNCHER_SHOT");
    test_support::unset_env("VK3_LAUNCHER_TAB");
    EXPECT_EQ(code, 0) << output;
    EXPECT_TRUE(fs::exists(shot)) << output;
    const std::string log = slurp(inst / "logs/launcher.log");
    EXPECT_TRUE(has(log, "[launcher] 0.2.0 in ")) << log;  // the packaged launcher ran
    for (const char* complaint : {"[achievements]", "[ui] cannot load", "cannot read"})
        EXPECT_FALSE(has(log, complaint)) << complaint << "\n" << log;
    test_support::remove_tree(temp);
}

// The page in this process, over the package's definitions in this program's folder: the list
// in both languages, and a check that unlocks them all.
TEST(ReleasePackage, AchievementsPageListsThemInBothLanguages) {
    FolderLock lock;
    fs::remove_all(kBase / "achievements");
    fs::remove_all(kBase / "saves");
    fs::remove(kBase / "tkvp.ini");
    fs::copy(kUnpacked / "achievements", kBase / "achievements", fs::copy_options::recursive);
    write(kBase / "saves/club-1.sav", seasoned_save());
    launcher::settings_load();
    launcher::settings_set("game", "save", "club-1.sav");
    const auto names = names_in_file();
    const std::string total = std::to_string(names.size());

    ui_test::Window w(1040, 2400);
    auto page = [&] { launcher::achievements_tab(w.renderer); };
    testing::internal::CaptureStderr();
    kiln::set_language(kiln::Language::en);
    std::string text = w.frame(page);
    EXPECT_TRUE(has(text, "0 of " + total + " unlocked")) << text;
    EXPECT_FALSE(has(text, "cannot read")) << text;
    EXPECT_TRUE(has(text, names.front().first)) << text;

    launcher::achievements_check();
    EXPECT_EQ(launcher::achievements_status(), total + " achievement(s) unlocked.");
    kiln::set_language(kiln::Language::pt);
    text = w.frame(page);
    EXPECT_TRUE(has(text, total + " de " + total + " desbloqueadas")) << text;
    for (const auto& name : names) EXPECT_TRUE(has(text, name.second)) << name.second << "\n" << text;
    kiln::set_language(kiln::Language::en);
    text = w.frame(page);
    for (const auto& name : names) EXPECT_TRUE(has(text, name.first)) << name.first << "\n" << text;

    // The game's pop-up draws with the same icons.
    kiln::Achievements shipped;
    std::string error;
    ASSERT_TRUE(shipped.load_definitions(test_support::utf8(kBase), error)) << error;
    for (const kiln::Achievement& item : shipped.items) {
        EXPECT_NE(kiln::ui::png_texture(w.renderer, shipped.icon_path(item)), nullptr) << item.icon;
        w.frame([&] { kiln::ui::achievement_popup(item, w.renderer, shipped.icon_path(item), 1.0f); });
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(has(log, "[achievements]")) << log;
    EXPECT_FALSE(has(log, "[ui] cannot load")) << log;

    fs::remove_all(kBase / "saves");
    fs::remove(kBase / "tkvp.ini");
}
