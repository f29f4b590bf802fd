// POSIX: argv holds the bytes as they were given.
#include "kiln/arguments.h"

namespace kiln {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace kiln
