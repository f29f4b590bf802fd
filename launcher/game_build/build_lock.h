#pragma once
// One build at a time in an installation: the job holds cache/build.lock while it works, so a
// second launcher (a window or a verb) neither empties cache/build/ under it nor writes the game
// beside it.
#include <string>

#include "file_lock.h"

namespace launcher {

std::string build_lock_path();

// Whether another launcher's job holds the installation's build lock now.
bool build_running_elsewhere();

// What a refused job says.
std::string build_refused_text();
// What a job says that could not take the lock (Held: another launcher builds; NotAFile and
// Unavailable with the system's reason).
std::string build_lock_refused_text(LockResult result, const std::string& reason);
// What a window says while another launcher builds.
std::string build_elsewhere_text();

}  // namespace launcher
