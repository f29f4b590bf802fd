#pragma once
// A program's own arguments (argv[1] on) as UTF-8. On Windows the narrow argv is in the ANSI
// code page, so they come from the wide command line instead.
#include <string>
#include <vector>

namespace kiln {

std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace kiln
