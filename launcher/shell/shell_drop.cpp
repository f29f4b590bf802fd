#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "kiln/files.h"
#include "mods_page.h"
#include "saves.h"
#include "shell.h"
#include "shell_state.h"

namespace launcher {

std::string drop_extension(const std::string& path) {
    std::string ext = kiln::utf8_string(kiln::fs_path(path).extension());
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

void route_drop(const std::string& path) {
    Shell& s = shell();
    std::string ext = drop_extension(path);
    std::error_code ec;
    // folders before ".sav": a folder named like a save is still a mod
    if (ext == ".zip" || std::filesystem::is_directory(kiln::fs_path(path), ec)) {
        mods_drop(path);
        s.screen = kPageMods;
        return;
    }
    if (ext == ".sav") {
        saves_drop(path);
        s.screen = kPageLoad;
        return;
    }
    if (s.job.running) return;  // a dump dropped mid-build is ignored
    {
        std::lock_guard<std::mutex> lock(s.drop_mutex);
        s.dropped = path;
    }
    if (s.screen != kPageHome) show_home();
}

}  // namespace launcher
