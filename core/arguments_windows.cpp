// Windows: the arguments as CommandLineToArgvW splits the wide command line.
#include <windows.h>

#include <shellapi.h>

#include "kiln/arguments.h"
#include "kiln/utf16.h"

namespace kiln {

std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return args;
    for (int i = 1; i < count; ++i) args.push_back(utf8_from_utf16(wide[i]));
    LocalFree(wide);
    return args;
}

}  // namespace kiln
