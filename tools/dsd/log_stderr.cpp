// dsd is a tool of its own, not a host of the launcher's log: what the core library logs while
// it reads a dump goes to standard error alone, which the launcher captures. Defined here, the
// core library's log (and the SDL it asks for the installation folder) is never linked in, so
// dsd.exe starts without SDL3.dll beside it.
#include <cstdarg>
#include <cstdio>

#include "kiln/log.h"

namespace kiln {

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace kiln
