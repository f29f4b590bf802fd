// The launcher's version. The only definition in this file, so that a program that defines
// kVersion itself (a test launcher of a later version) does not take this one from the library.
#include "version.h"

#ifndef VK3_VERSION
#define VK3_VERSION "0.1.37"
#endif

namespace launcher {

const char* const kVersion = VK3_VERSION;

}  // namespace launcher
