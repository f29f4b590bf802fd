#pragma once
// A cheap question asked often: may anything in a folder have changed (an entry added, removed,
// renamed, written or given another time)? The system tells, so an unchanged folder costs no
// listing.
#include <cstdint>
#include <string>

namespace launcher {

struct FolderWatch {
    intptr_t handle = -1;  // the system's watch; -1 while there is none
};

// True when something in the folder may have changed since the last call. The first call, and
// every call while the system cannot watch the folder (it is missing, say), answers true: the
// caller then lists the folder as if there were no watch. A watched folder that is removed or
// moved away answers true once and is watched anew at the next call. Where the system offers
// no fitting watch, every call answers true.
bool folder_changed(FolderWatch& watch, const std::string& folder);

void folder_watch_close(FolderWatch& watch);

}  // namespace launcher
