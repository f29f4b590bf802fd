// POSIX: SDL reads game controllers without a library it loads and unloads again.
#include "kiln/input_libraries.h"

namespace kiln {

void keep_input_libraries_loaded() {}

}  // namespace kiln
