// The guest's write() system call passes bytes through: on Windows the standard streams must
// not turn its line feeds into CR LF, or no output would match qemu-arm's.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

const bool g_binary_stdio = (_setmode(_fileno(stdout), _O_BINARY), _setmode(_fileno(stderr), _O_BINARY), true);

}  // namespace
