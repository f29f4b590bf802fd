// POSIX: SDL reads game controllers without a library it loads and unloads again.
#include "input_libraries.h"

namespace launcher {

void keep_input_libraries_loaded() {}

}  // namespace launcher
