#pragma once
// One install or mod made from a dump at a time in an installation, whichever launcher runs it
// (a verb or a window): the run holds cache/mods.lock while it uses the working folders of
// mods/, so no other run empties, fills or renames its copy.
#include <string>

#include "file_lock.h"

namespace launcher::mods {

// The lock while it lives.
struct ModsLock {
    FileLock file;
    ModsLock() = default;
    ModsLock(const ModsLock&) = delete;
    ModsLock& operator=(const ModsLock&) = delete;
    ~ModsLock() { unlock_file(file); }
};

// Takes the lock without waiting. Once it is taken, what a run that was killed left in the
// working folders is removed: no other run can be using them then. "" when taken, else what
// the run says instead (another launcher works in mods/, or the lock file cannot be made).
std::string take_mods_lock(ModsLock& lock);

}  // namespace launcher::mods
