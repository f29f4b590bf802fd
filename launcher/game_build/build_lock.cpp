/*
 * Gives the path of the installation's build lock, cache/build.lock under the base folder, and the
 * texts a job or window shows about it. Whether another launcher holds it is asked of
 * lock_file_held on that same path.
 */
#include "build_lock.h"

#include "kiln/language.h"
#include "paths.h"

namespace launcher {

std::string build_lock_path() { return paths().base + "cache/build.lock"; }

bool build_running_elsewhere() { return lock_file_held(build_lock_path()); }

std::string build_refused_text() {
    return kiln::tr("Another launcher is preparing the game in this installation. Try again once it has finished.",
                    "Outro launcher está preparando o jogo nesta instalação. Tente de novo quando ele terminar.");
}

// Held means another launcher is building, so the plain refusal is shown. Any other result goes to
// lock_trouble_text with the lock's path and the system's reason.
std::string build_lock_refused_text(LockResult result, const std::string& reason) {
    if (result == LockResult::Held) return build_refused_text();
    return lock_trouble_text(result, build_lock_path(),
                             kiln::tr("the build lock ", "a trava da compilação "), reason);
}

std::string build_elsewhere_text() {
    return kiln::tr("Another launcher is preparing the game in this installation.",
                    "Outro launcher está preparando o jogo nesta instalação.");
}

}  // namespace launcher
