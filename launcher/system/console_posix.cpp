// POSIX: a program always inherits its parent's standard streams.
#include "console.h"

namespace launcher {

void attach_console() {}

}  // namespace launcher
