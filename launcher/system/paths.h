#pragma once
// The installation folder: the folder that holds vk3-frontend.exe, and the build pipeline's
// paths formed from it by plain concatenation.
#include <string>

namespace launcher {

struct Paths {
    std::string base;  // ends in a separator; "./" when the platform cannot name the folder

    std::string game() const { return base + "tkvp.exe"; }
    std::string launcher() const { return base + "vk3-frontend" + ".exe"; }
    std::string modules() const { return base + "cache/" + "modules/"; }
};

// The one installation folder of the process, made on the first call from any thread.
const Paths& paths();

// Whether a file can be made in the folder (UTF-8 path): the one sure test of a folder on a
// read-only medium or with a policy against writing, whoever the user is. Leaves nothing behind.
bool folder_writable(const std::string& folder);

}  // namespace launcher
