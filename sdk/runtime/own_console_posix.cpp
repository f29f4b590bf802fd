// POSIX: a program gets no terminal of its own; the one it was started from stays.
#include "kiln/own_console.h"

namespace kiln {

bool leave_own_console() { return false; }

}  // namespace kiln
