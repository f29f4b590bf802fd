#pragma once
// The release record shared by the check, the installation and the Updates page.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "update.h"

namespace launcher::updates {

using State = UpdateState;

struct UpdateStatus {
    std::mutex mutex;  // guards release
    UpdateRelease release;
    std::atomic<double> download_progress{0.0};
    std::atomic<bool> stop{false};    // the window closes: a running download and unpacking end at once
    std::atomic<bool> cancel{false};  // the page's Cancel: the same, and the release stays on offer
};

extern UpdateStatus g_update;

inline constexpr const char* kPlatform = "windows";
inline constexpr const char* kApiBase = "https://api.github.com";
inline constexpr const char* kReleaseHost = "github.com";
inline constexpr const char* kDefaultRepo = "vk3grumhorn/vk3grumhorn-native";

void set_state(State state, const std::string& message);
// The release repository as owner/name.
std::string repository();
// One check on the calling thread.
void check();
// The whole installation on the calling thread; the outcome is the record's state. A Cancel
// (set once the state is Downloading) ends it with the state Available again.
void download_and_install();
// The lock file that an installation holds, so that another launcher of the same installation
// leaves its working folder and the ".old" entries alone.
std::string update_lock_path();

}  // namespace launcher::updates
