// The folder watch on a real folder: each kind of change is told once, an unchanged folder
// answers no, and a folder removed and made again is watched anew.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "folder_watch.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(FolderWatch, TellsEachChangeOnceAndNothingElse) {
#ifdef _WIN32
    GTEST_SKIP() << "no watch on Windows: every rescan lists the folder";
#endif
    test_support::TempFolder place("watch Pasta \xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96");
    const fs::path folder = test_support::path_from_utf8(place / "saves");
    const std::string name = test_support::utf8(folder);
    launcher::FolderWatch watch;
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "no folder: always list";
    fs::create_directories(folder);
    write(folder / "a-1.sav", "one");
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "the first answer of a watch";
    EXPECT_FALSE(launcher::folder_changed(watch, name));
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"added", [&] { write(folder / "b-1.sav", "two"); }},
        {"written in place", [&] { std::ofstream(folder / "a-1.sav", std::ios::binary | std::ios::app) << "more"; }},
        {"given another time",
         [&] { fs::last_write_time(folder / "a-1.sav", fs::last_write_time(folder / "a-1.sav") - std::chrono::hours(1)); }},
        {"renamed", [&] { fs::rename(folder / "b-1.sav", folder / "c-1.sav"); }},
        {"removed", [&] { fs::remove(folder / "c-1.sav"); }},
    };
    for (const Row& row : rows) {
        row.change();
        EXPECT_TRUE(launcher::folder_changed(watch, name)) << row.what;
        EXPECT_FALSE(launcher::folder_changed(watch, name)) << row.what << ", told once";
    }
    fs::remove_all(folder);
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "the folder is gone";
    fs::create_directories(folder);
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "a new folder is watched anew";
    EXPECT_FALSE(launcher::folder_changed(watch, name));
    write(folder / "d-1.sav", "three");
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "and its changes are told";
    launcher::folder_watch_close(watch);
}
