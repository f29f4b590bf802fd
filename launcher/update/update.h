#pragma once
// The launcher's own updates: the release check, the download and installation of a release
// package, and the Updates page.
#include <cstdint>
#include <string>

namespace launcher {

// Removes the ".old" entries an earlier installation left in the base folder, and cache/update;
// nothing while another launcher of this installation installs a release.
void update_cleanup();
// The window closes: a running release download (or its unpacking) is stopped at once, its
// partial file removed, and the installation's thread is waited for.
void update_stop();
// Starts a release check on a detached thread unless a check or a download runs.
void update_check_start();
// Whether a newer release with a package and a checksum list was found.
bool update_available();
// The --update verb on the calling thread: 0 installed or up to date, 1 on failure.
int update_cli();
// Page 4 of the window: the body below the page header.
void update_ui();

enum class UpdateState : int { Idle, Checking, UpToDate, Available, Failed, Downloading, Installed };

// The release record: where the check or the download stands, and the latest release found.
struct UpdateRelease {
    UpdateState state = UpdateState::Idle;
    std::string message;  // why, in state Failed
    std::string version;
    std::string page_url;
    std::string package_url;
    std::string package_name;
    std::string sums_url;
    uint64_t package_size = 0;
};
// A copy of the release record, taken under its lock.
UpdateRelease update_snapshot();

}  // namespace launcher
