// No watch here: a change notification handle keeps the folder from being removed or renamed
// while it is open, and wine tells no change of a file's time through it, so every question is
// answered "changed" and the folder is listed at each rescan, as without a watch.
#include "folder_watch.h"

namespace launcher {

bool folder_changed(FolderWatch&, const std::string&) { return true; }

void folder_watch_close(FolderWatch& watch) { watch.handle = -1; }

}  // namespace launcher
