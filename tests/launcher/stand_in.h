#pragma once
// Stand-ins for the programs the launcher runs. stand_in() puts the stand-in program
// (stand_in_program.cpp, built for the platform under test) in a program's place with the script
// it follows; it runs on Linux and under wine alike.
//
// Shell-script stand-ins (a fake game written by the test as "#!/bin/sh") run only where the
// system starts such files as programs; a Windows build under wine cannot start them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "copy_over.h"

#ifdef _WIN32
inline constexpr bool kScriptStandIns = false;
#else
inline constexpr bool kScriptStandIns = true;
#endif
inline const char* const kNoScriptStandIns = "shell-script stand-ins cannot be started as Windows programs";

// One command per line, its words as given (see stand_in_program.cpp for the commands and the
// $ words).
using StandInScript = std::vector<std::vector<std::string>>;

inline void stand_in(const std::filesystem::path& program, const StandInScript& script) {
    std::filesystem::create_directories(program.parent_path());
    copy_over(VK3_STAND_IN, program);
    std::string text;
    for (const std::vector<std::string>& words : script) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (i) text += '\t';
            for (char c : words[i]) text += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
        }
        text += '\n';
    }
    std::filesystem::path file = program;
    file += ".script";
    std::ofstream(file, std::ios::binary) << text;
}

// The stand-in game (or launcher) at `to`, say an installation's tkvp.exe: it records its start as
// "ARGS|FOLDER" in check-args.txt of its working folder and answers from the files there: while
// hold exists it waits; a next.ini it copies over tkvp.ini after 300 ms, as the game may change
// the settings; a report.txt it prints (the game's answer to --check-mods); with an
// exit-code.txt it ends with the number in it, else with 0. Its script lies
// beside it as `to` + ".script".
inline void install_stand_in_game(const std::filesystem::path& to) {
    stand_in(to, {{"append", "check-args.txt", "$*|$cwd\n"},
                  {"hold", "hold"},
                  {"if-exists", "next.ini", "sleep", "300"},
                  {"if-exists", "next.ini", "copy", "next.ini", "tkvp.ini"},
                  {"if-exists", "report.txt", "cat", "report.txt"},
                  {"if-exists", "exit-code.txt", "exit-from", "exit-code.txt"}});
}
