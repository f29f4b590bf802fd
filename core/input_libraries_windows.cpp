// Windows: the XInput library SDL picks, loaded once more and never freed, so SDL_Quit's
// FreeLibrary cannot unload it under a thread still running in it.
#include <windows.h>

#include <initializer_list>

#include "kiln/input_libraries.h"

namespace kiln {

void keep_input_libraries_loaded() {
    static const bool loaded = [] {
        // the names SDL tries, in its order: the first that loads is the one it uses
        for (const wchar_t* name : {L"XInput1_4.dll", L"XInput1_3.dll", L"XInput9_1_0.dll"})
            if (LoadLibraryW(name)) return true;
        return false;
    }();
    (void)loaded;
}

}  // namespace kiln
