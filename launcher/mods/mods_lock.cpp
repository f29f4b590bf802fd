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
    std::filesystem::create_directories(kiln::fs_path(paths().base + "cache"), ec);
    const std::string path = paths().base + "cache/mods.lock";
    const LockResult result = try_lock_file(path, lock.file);
    if (result == LockResult::Held)
        return kiln::tr("Another launcher is adding a mod to this installation's mods folder. Try again once it has "
                        "finished.",
                        "Outro launcher está adicionando um mod à pasta mods desta instalação. Tente de novo quando ele "
                        "terminar.");
    std::filesystem::path native = kiln::fs_path(path);
    native.make_preferred();
    const std::string shown = kiln::utf8_string(native);
    if (result == LockResult::NotAFile)
        return kiln::tr("Something that is not a lock file stands at ", "Há algo que não é um arquivo de trava em ") +
               shown + kiln::tr(" and could not be replaced (", " e não foi possível substituí-lo (") + lock.file.reason +
               kiln::tr("). Remove it and try again.", "). Remova-o e tente de novo.");
    if (result != LockResult::Taken)
        return kiln::tr("Could not create the lock of the mods folder ", "Não foi possível criar a trava da pasta mods ") +
               shown + " (" + lock.file.reason + kiln::tr("). Try again.", "). Tente de novo.");
    for (const char* work : kWorkFolders) kiln::remove_tree(kiln::fs_path(mods_dir() + work), ec);
    return "";
}

}  // namespace launcher::mods
