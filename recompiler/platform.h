// The recompiler's platform seam: command-line arguments and paths.
#pragma once

#include <string>
#include <vector>

namespace recomp {

// The program's arguments (without the program name) as UTF-8 strings.
std::vector<std::string> command_line(int argc, char** argv);

}  // namespace recomp
