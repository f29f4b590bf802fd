// A console program started as the launcher starts the game: it lets go of its own console as
// the game does (or keeps it, given "keep"), writes "window=1" or "window=0" (whether it still
// has a console window) to the report file, and ends once the file named like the report plus
// ".go" exists (two minutes at most).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kiln/own_console.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc < 3 || std::strcmp(argv[2], "keep") != 0) kiln::leave_own_console();
    const std::string report = argv[1];
    const std::string temp = report + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        std::fprintf(f, "window=%d\n", GetConsoleWindow() ? 1 : 0);
        std::fclose(f);
        MoveFileExA(temp.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    const std::string go = report + ".go";
    for (int i = 0; i < 2400 && GetFileAttributesA(go.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    return 0;
}
