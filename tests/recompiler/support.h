// Helpers for the recompiler tests: scratch folders, files, the ARM cross assembler, commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace test {

namespace fs = std::filesystem;

// A fresh folder under the build tree, named after the running test.
inline fs::path scratch_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::path(VK3_BINARY_DIR) / "test-scratch" / "recompiler" /
                   (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// code, and standard output and error together
using Result = test_support::RunResult;

// Runs a shell command of the build machine (the cross tools, g++), capturing its output.
inline Result run(const std::string& cmd) { return test_support::run_host(cmd); }

// A path for such a command.
inline std::string quote(const fs::path& p) { return test_support::host_quote(p); }

// Runs a program of this platform (armlift) with these arguments, capturing its output with LF
// line ends (a Windows console program writes CRLF).
inline Result run_program(const std::vector<std::string>& argv) {
    Result r = test_support::run_program(argv);
    r.out = test_support::lf_lines(r.out);
    return r;
}

// A path as a program argument.
inline std::string arg(const fs::path& p) { return test_support::utf8(p); }

inline bool have_cross_tools() {
    return run("command -v arm-none-eabi-as && command -v arm-none-eabi-ld").code == 0;
}

// Assembles ARM (or Thumb) source linked at `base` into a raw image; empty on failure
// (the assembler's messages go to the test log).
inline std::vector<uint8_t> assemble(const fs::path& dir, const std::string& name,
                                     const std::string& source, uint32_t base = 0x02000000) {
    fs::path s = dir / (name + ".s"), o = dir / (name + ".o"), elf = dir / (name + ".elf"),
             bin = dir / (name + ".bin");
    write_file(s, ".syntax unified\n.arm\n.text\n.global _start\n_start:\n" + source + "\n");
    char addr[16];
    std::snprintf(addr, sizeof addr, "0x%08x", base);
    Result r = run("arm-none-eabi-as -march=armv5te -o " + quote(o) + " " + quote(s) +
                   " && arm-none-eabi-ld -Ttext=" + addr + " -o " + quote(elf) + " " + quote(o) +
                   " && arm-none-eabi-objcopy -O binary " + quote(elf) + " " + quote(bin));
    if (r.code != 0) {
        ADD_FAILURE() << "assembling " << name << " failed:\n" << r.out;
        return {};
    }
    std::string bytes = read_file(bin);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Symbol values of an image made by assemble() (local labels included).
inline std::map<std::string, uint32_t> symbols(const fs::path& dir, const std::string& name) {
    std::map<std::string, uint32_t> out;
    Result r = run("arm-none-eabi-nm " + quote(dir / (name + ".elf")));
    std::istringstream lines(r.out);
    std::string value, type, sym;
    while (lines >> value >> type >> sym) out[sym] = uint32_t(std::stoul(value, nullptr, 16));
    return out;
}

inline void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace test

#define REQUIRE_CROSS_TOOLS()                                                       \
    do {                                                                            \
        if (!test::have_cross_tools()) GTEST_SKIP() << "arm-none-eabi binutils not available"; \
    } while (0)
