// The folder watch on a real folder: each kind of change is told once, an unchanged folder
// answers no, a folder removed and made again or replaced at its name is watched anew, and
// the watch never keeps the folder from being removed or renamed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "folder_watch.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes on disk exactly as given. An existing file is truncated.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

// folder_changed answers true the first time a watch is asked and after each change, and false
// when nothing changed since the previous call.
TEST(FolderWatch, TellsEachChangeOnceAndNothingElse) {
    test_support::TempFolder place("watch Pasta \xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96");
    const fs::path folder = test_support::path_from_utf8(place / "saves");
    const std::string name = test_support::utf8(folder);
    launcher::FolderWatch watch;
    // The folder does not exist yet, and a missing folder always answers true.
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "no folder: always list";
    fs::create_directories(folder);
    write(folder / "a-1.sav", "one");
    // The folder and its first file both appear before this call, yet they count as a single
    // change.
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "the first answer of a watch";
    EXPECT_FALSE(launcher::folder_changed(watch, name));
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    // Adding, appending, moving the write time back an hour with the content unchanged, renaming,
    // and removing must each be told.
    const Row rows[] = {
        {"added", [&] { write(folder / "b-1.sav", "two"); }},
        {"written in place", [&] { std::ofstream(folder / "a-1.sav", std::ios::binary | std::ios::app) << "more"; }},
        {"given another time",
         [&] { fs::last_write_time(folder / "a-1.sav", fs::last_write_time(folder / "a-1.sav") - std::chrono::hours(1)); }},
        {"renamed", [&] { fs::rename(folder / "b-1.sav", folder / "c-1.sav"); }},
        {"removed", [&] { fs::remove(folder / "c-1.sav"); }},
    };
    // The rows run in order: the rename needs b-1.sav from the first row, and the removal needs
    // c-1.sav from the rename.
    for (const Row& row : rows) {
        row.change();
        EXPECT_TRUE(launcher::folder_changed(watch, name)) << row.what;
        EXPECT_FALSE(launcher::folder_changed(watch, name)) << row.what << ", told once";
    }
    // Removing the watched folder is a change, and so is making it again at the same name. After
    // that, a file written into the new folder is told too.
    fs::remove_all(folder);
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "the folder is gone";
    fs::create_directories(folder);
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "a new folder is watched anew";
    EXPECT_FALSE(launcher::folder_changed(watch, name));
    write(folder / "d-1.sav", "three");
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "and its changes are told";
    // Each test closes its watch once it is done.
    launcher::folder_watch_close(watch);
}

// The name stays the same while the folder behind it is swapped. The watch must then follow the
// name, not the folder it first saw.
TEST(FolderWatch, AFolderReplacedAtItsNameIsWatchedAnew) {
    test_support::TempFolder place("watch Pasta \xC3\xA9 \xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96");
    const fs::path base = test_support::path_from_utf8(place / "inst");
    const fs::path folder = base / "saves", other = base / "other", old = base / "old";
    const std::string name = test_support::utf8(folder);
    struct Row {
        const char* what;
        bool link;
    };
    // The symlink case is added only off Windows, so there only the move case runs.
    std::vector<Row> rows = {{"another folder moved in", false}};
#ifndef _WIN32
    rows.push_back({"the link pointed elsewhere", true});
#endif
    for (const Row& row : rows) {
        // Each row starts from an empty base, so no files carry over between cases.
        fs::remove_all(base);
        fs::create_directories(old);
        fs::create_directories(other);
        write(old / "a-1.sav", "one");
        // saves is either a directory symlink to old or old itself renamed to saves.
        if (row.link)
            fs::create_directory_symlink(old, folder);
        else
            fs::rename(old, folder);
        launcher::FolderWatch watch;
        EXPECT_TRUE(launcher::folder_changed(watch, name)) << row.what;
        EXPECT_FALSE(launcher::folder_changed(watch, name)) << row.what;
        // The new link is made as link.new and renamed over saves, so the name never stops
        // existing. In the move case saves goes back to old and other takes its name.
        if (row.link) {
            fs::create_directory_symlink(other, base / "link.new");
            fs::rename(base / "link.new", folder);
        } else {
            fs::rename(folder, old);
            fs::rename(other, folder);
        }
        EXPECT_TRUE(launcher::folder_changed(watch, name)) << row.what;
        EXPECT_FALSE(launcher::folder_changed(watch, name)) << row.what << ", told once";
        write(folder / "b-1.sav", "two");
        EXPECT_TRUE(launcher::folder_changed(watch, name)) << row.what << ": the new folder is the one watched";
        // old/ is the folder first watched under this name. A write there must not count now.
        write(old / "c-1.sav", "three");
        EXPECT_FALSE(launcher::folder_changed(watch, name)) << row.what << ": the old one is not";
        launcher::folder_watch_close(watch);
    }
}

// While it is watched the folder can be renamed, and removed at once: its name is free again.
TEST(FolderWatch, TheWatchedFolderCanBeRenamedAndRemoved) {
    test_support::TempFolder place("watch Pasta \xC3\xA9 \xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96");
    const fs::path folder = test_support::path_from_utf8(place / "saves");
    const fs::path moved = test_support::path_from_utf8(place / "saves \xC3\xA1");
    const std::string name = test_support::utf8(folder);
    fs::create_directories(folder);
    write(folder / "a-1.sav", "one");
    launcher::FolderWatch watch;
    EXPECT_TRUE(launcher::folder_changed(watch, name));
    EXPECT_FALSE(launcher::folder_changed(watch, name));
    std::error_code ec;
    // The error_code form turns a failed rename into a test failure with its message instead of an
    // exception.
    fs::rename(folder, moved, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "renamed away";
    // Renaming the folder away and then back are each reported, and after that the watch goes
    // quiet again.
    fs::rename(moved, folder, ec);
    EXPECT_TRUE(launcher::folder_changed(watch, name)) << "back";
    EXPECT_FALSE(launcher::folder_changed(watch, name));
    fs::remove(folder / "a-1.sav");
    EXPECT_TRUE(launcher::folder_changed(watch, name));
    // The removal must succeed at once while the watch is still open, and the name must be
    // reusable right away.
    EXPECT_TRUE(fs::remove(folder, ec)) << ec.message();
    EXPECT_FALSE(fs::exists(folder)) << "nothing holds it";
    EXPECT_TRUE(fs::create_directory(folder, ec)) << "its name is free again: " << ec.message();
    // The folder made again at the same name is reported as a change.
    EXPECT_TRUE(launcher::folder_changed(watch, name));
    launcher::folder_watch_close(watch);
}
