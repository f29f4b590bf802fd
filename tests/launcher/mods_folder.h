#pragma once
// The mod tests work on mods/ and tkvp.ini in their program's own folder (the launcher's base
// folder). ctest runs the cases of one program as parallel processes, so each case holds a lock
// on that folder while it runs.
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/language.h"
#include "mod_library.h"
#include "paths.h"
#include "process.h"
#include "settings_store.h"
#include "host_run.h"
#include "remove_tree.h"
#include "test_support.h"

namespace mods_test {

namespace fs = std::filesystem;

inline std::string base() { return launcher::paths().base; }
inline fs::path mods() { return fs::path(base()) / "mods"; }

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A folder mod: mod.ini from the given section body, plus optional settings.json.
inline void make_mod(const fs::path& dir, const std::string& ini, const std::string& settings = "") {
    put(dir / "mod.ini", "[mod]\n" + ini);
    if (!settings.empty()) put(dir / "settings.json", settings);
    put(dir / "files/text/en.bin", "data of " + dir.filename().string());
}

// Zips a folder's content with Info-ZIP zip.
inline void zip_folder(const fs::path& folder, const fs::path& zip) {
    test_support::RunResult r = test_support::run_host("cd " + test_support::host_quote(folder) + " && zip -q -r " +
                                                       test_support::host_quote(fs::absolute(zip)) + " .");
    ASSERT_EQ(r.code, 0) << r.out;
}

inline std::string status() {
    std::lock_guard<std::mutex> lock(launcher::mods::g_worker.mutex);
    return launcher::mods::g_worker.status;
}
inline bool status_error() {
    std::lock_guard<std::mutex> lock(launcher::mods::g_worker.mutex);
    return launcher::mods::g_worker.status_error;
}
inline std::vector<std::pair<std::string, std::string>> take_replaced() {
    std::lock_guard<std::mutex> lock(launcher::mods::g_worker.mutex);
    return std::exchange(launcher::mods::g_worker.replaced, {});
}

// Locks the base folder, then starts from an empty mods/, the default settings and a scratch
// folder for sources outside the installation.
class ModsFolder : public ::testing::Test {
protected:
    std::unique_ptr<test_support::FileLock> lock;
    fs::path outside;

    void SetUp() override {
        lock = std::make_unique<test_support::FileLock>(test_support::path_from_utf8(base() + ".mods-test.lock"));
        ASSERT_TRUE(lock->held);
        std::error_code ec;
        test_support::remove_tree(mods());  // may hold links
        fs::remove(base() + "tkvp.ini", ec);
        fs::remove(base() + "tkvp.pak", ec);
        launcher::settings_load();
        kiln::set_language(kiln::Language::en);
        take_replaced();
        launcher::mods::set_status("", false);
        outside = base() + "outside";
        test_support::remove_tree(outside);
        fs::create_directories(outside);
    }
    void TearDown() override {
        test_support::remove_tree(outside);
        lock.reset();  // releases the lock
    }
};

}  // namespace mods_test
