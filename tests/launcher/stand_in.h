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

// The stand-in game of stand_in_game.cpp, a program of this platform: copied to `to` (say an
// installation's tkvp.exe), it records its start in check-args.txt of its working folder and
// answers from the files there (hold, next.ini, report.txt).
#include <filesystem>

inline void install_stand_in_game(const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(VK3_STAND_IN_GAME, to, std::filesystem::copy_options::overwrite_existing);
}
