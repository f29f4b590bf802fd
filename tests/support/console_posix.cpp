// POSIX: a terminal shows a program's bytes as they are; nothing stands between.
#include "test_support.h"

namespace test_support {

RunResult run_in_console(const std::vector<std::string>& argv, const std::string& cwd) {
    RunResult r = run_program(argv, cwd);
    r.out = lf_lines(r.out);
    return r;
}

}  // namespace test_support
