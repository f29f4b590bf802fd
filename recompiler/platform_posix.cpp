// POSIX: arguments and paths are already UTF-8 byte strings.
#include "platform.h"
#include "program.h"

namespace recomp {

std::vector<std::string> command_line(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::filesystem::path utf8_path(const std::string& utf8) { return std::filesystem::path(utf8); }

}  // namespace recomp
