/*
 * Builds the player's message for a lock that could not be taken, in both languages via kiln::tr,
 * with the path as kiln::shown_path gives it.
 */
#include "file_lock.h"
#include "kiln/files.h"
#include "kiln/language.h"

namespace launcher {

std::string lock_trouble_text(LockResult result, const std::string& path, const std::string& what,
                              const std::string& reason) {
    const std::string shown = kiln::shown_path(path);
    if (result == LockResult::NotAFile)
        return kiln::tr("Something that is not a lock file stands at ", "Há algo que não é um arquivo de trava em ") +
               shown + kiln::tr(" and could not be replaced (", " e não foi possível substituí-lo (") + reason +
               kiln::tr("). Remove it and try again.", "). Remova-o e tente de novo.");
    // Every result other than NotAFile gets this text; what is joined straight to the path, so it
    // brings its own trailing space.
    return kiln::tr("Could not create ", "Não foi possível criar ") + what + shown + " (" + reason +
           kiln::tr("). Try again.", "). Tente de novo.");
}

}  // namespace launcher
