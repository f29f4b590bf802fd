#pragma once
// Shell-script stand-ins (a fake game, toolchain or dsd written by the test) run only where the
// system starts "#!/bin/sh" files as programs; a Windows build under wine cannot start them.
#include <string>

#ifdef _WIN32
inline constexpr bool kScriptStandIns = false;
#else
inline constexpr bool kScriptStandIns = true;
#endif
inline const char* const kNoScriptStandIns = "shell-script stand-ins cannot be started as Windows programs";
