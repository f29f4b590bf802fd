/*
 * Takes the installation-wide lock at cache/mods.lock and, only once it is held, empties the
 * working folders a killed run may have left. The caller keeps the ModsLock alive for the whole
 * install, because its destructor releases the file.
 */
#include "mods_lock.h"

#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/links.h"
#include "mod_library.h"
#include "paths.h"

namespace launcher::mods {

namespace {

// Where the working copies of an install and of a mod made from a dump are assembled.
const char* const kWorkFolders[] = {".copiando", ".criando"};

}  // namespace

std::string take_mods_lock(ModsLock& lock) {
    std::error_code ec;
    // cache/ may not exist yet on a fresh installation, so it is made before the lock file is
    // opened inside it.
    std::filesystem::create_directories(kiln::fs_path(paths().base + "cache"), ec);
    const std::string path = paths().base + "cache/mods.lock";
    const LockResult result = try_lock_file(path, lock.file);
    if (result == LockResult::Held)
        return kiln::tr("Another launcher is adding a mod to this installation's mods folder. Try again once it has "
                        "finished.",
                        "Outro launcher está adicionando um mod à pasta mods desta instalação. Tente de novo quando ele "
                        "terminar.");
    if (result != LockResult::Taken)
        return lock_trouble_text(result, path, kiln::tr("the lock of the mods folder ", "a trava da pasta mods "),
                                 lock.file.reason);
    // Reached only on Taken, so a run that still holds the lock never has its copy removed;
    // removal errors are not reported.
    for (const char* work : kWorkFolders) kiln::remove_tree(kiln::fs_path(mods_dir() + work), ec);
    return "";
}

}  // namespace launcher::mods
