#include "build_lock.h"

#include <filesystem>

#include "kiln/files.h"
#include "kiln/language.h"
#include "paths.h"

namespace launcher {

std::string build_lock_path() { return paths().base + "cache/build.lock"; }

bool build_running_elsewhere() { return lock_file_held(build_lock_path()); }

std::string build_refused_text() {
    return kiln::tr("Another launcher is preparing the game in this installation. Try again once it has finished.",
                    "Outro launcher está preparando o jogo nesta instalação. Tente de novo quando ele terminar.");
}

std::string build_lock_refused_text(LockResult result, const std::string& reason) {
    if (result == LockResult::Held) return build_refused_text();
    std::filesystem::path native = kiln::fs_path(build_lock_path());
    native.make_preferred();
    const std::string path = kiln::utf8_string(native);
    if (result == LockResult::NotAFile)
        return kiln::tr("Something that is not a lock file stands at ", "Há algo que não é um arquivo de trava em ") +
               path + kiln::tr(" and could not be replaced (", " e não foi possível substituí-lo (") + reason +
               kiln::tr("). Remove it and try again.", "). Remova-o e tente de novo.");
    return kiln::tr("Could not create the build lock ", "Não foi possível criar a trava da compilação ") + path + " (" +
           reason + kiln::tr("). Try again.", "). Tente de novo.");
}

std::string build_elsewhere_text() {
    return kiln::tr("Another launcher is preparing the game in this installation.",
                    "Outro launcher está preparando o jogo nesta instalação.");
}

}  // namespace launcher
