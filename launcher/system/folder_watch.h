#pragma once
// A cheap question asked often: may anything in a folder have changed (an entry added, removed,
// renamed, written or given another time)? The system tells, so an unchanged folder costs no
// listing.
#include <cstdint>
#include <string>

namespace launcher {

struct FolderWatch {
    intptr_t handle = -1;  // the system's watch; -1 while there is none
    // What stood at the folder's name (links followed) when the watch began: another folder
    // there (a link pointed elsewhere, a folder moved in) is a change, and is watched anew.
    uint64_t device = 0;
    uint64_t node = 0;
    uint64_t time = 0;  // where the watch is a digest of the folder's listing
};

// True when something in the folder may have changed since the last call. The first call, and
// every call while the system cannot watch the folder (it is missing, say), answers true: the
// caller then lists the folder as if there were no watch. A watched folder that is removed,
// moved away or replaced at its name answers true once and is watched anew. The watch never
// keeps the folder from being removed or renamed.
bool folder_changed(FolderWatch& watch, const std::string& folder);

void folder_watch_close(FolderWatch& watch);

}  // namespace launcher
