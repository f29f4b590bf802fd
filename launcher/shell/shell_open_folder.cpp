#include <SDL3/SDL_misc.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "kiln/files.h"
#include "shell.h"

namespace launcher {

void open_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(kiln::fs_path(path), ec);  // a failure shows up in the file manager
    show_path(path);
}

void show_path(const std::string& path) {
    // a POSIX path starts with its own slash, which the third one of the prefix stands for
    std::string url = "file:///" + (path.starts_with('/') ? path.substr(1) : path);
    for (char& c : url)
        if (c == '\\') c = '/';
    SDL_OpenURL(url.c_str());
}

}  // namespace launcher
