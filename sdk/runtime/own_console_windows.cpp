// Windows: a console made for this process alone is freed; its window closes with it.
#include <windows.h>

#include <cstdio>

#include "kiln/own_console.h"

namespace kiln {

namespace {

bool leads_to_console(DWORD which) {
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

bool leave_own_console() {
    if (!GetConsoleWindow()) return false;
    DWORD ids[2];
    if (GetConsoleProcessList(ids, 2) != 1) return false;  // a console someone typed the game's name in
    const bool out = leads_to_console(STD_OUTPUT_HANDLE), err = leads_to_console(STD_ERROR_HANDLE);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!FreeConsole()) return false;
    // redirected streams stay as they are; the console's own ones have nothing behind them now
    if (out) std::freopen("NUL", "w", stdout);
    if (err) std::freopen("NUL", "w", stderr);
    return true;
}

}  // namespace kiln
