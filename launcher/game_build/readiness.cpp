/*
 * Works out from the SDK's text files how far an installation is from a playable game. Every query
 * has a form taking a Paths and a form using paths(). readiness checks in order the SDK version,
 * the packed dump and the modules' "ok" marker, the built game, and finally whether
 * cache/build.stamp equals build_stamp. The stamp joins the SDK version with the toolchain folder,
 * so a change to either turns a built game back into state 2.
 */
#include "readiness.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/rom.h"
#include "text_files.h"

namespace launcher {
namespace {

// Only trailing spaces and line ends are cut; leading blanks stay and so take part in any
// comparison.
std::string trim_line_end(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// Any kind of entry counts; a failed query counts as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status makes a dangling link count as present; any error from the query makes the
    // result false.
    return std::filesystem::exists(std::filesystem::symlink_status(kiln::fs_path(path), ec)) && !ec;
}

}  // namespace

std::string sdk_version(const Paths& at) { return trim_line_end(read_text(at.base + "sdk/" + "version.txt")); }
std::string sdk_version() { return sdk_version(paths()); }

Toolchain toolchain_spec(const Paths& at) {
    Toolchain spec;
    spec.dir = value_of(read_text(at.base + "sdk/toolchain.txt"), "dir");
    spec.cxx = at.base + "toolchain/" + spec.dir + "/bin/x86_64-w64-mingw32-clang++.exe";
    return spec;
}
Toolchain toolchain_spec() { return toolchain_spec(paths()); }

std::string build_stamp(const Paths& at) {
    Toolchain spec = toolchain_spec(at);
    // When toolchain.txt names no dir, the compiler path is used instead, so the stamp still
    // differs from an empty one.
    return sdk_version(at) + " " + (spec.dir.empty() ? spec.cxx : spec.dir);
}
std::string build_stamp() { return build_stamp(paths()); }

int readiness(const Paths& at) {
    if (sdk_version(at).empty()) return 0;
    if (!exists(at.base + "tkvp.pak") || !exists(at.modules() + "ok")) return 1;
    if (!exists(at.game())) return 2;
    // Both sides are trimmed, so a stamp file ending in "\r\n" still matches.
    return trim_line_end(read_text(at.base + "cache/" + "build.stamp")) == build_stamp(at) ? 3 : 2;
}
int readiness() { return readiness(paths()); }

std::string format_bytes(uint64_t bytes) {
    char text[32];
    // 1048576 bytes prints "1 MB", while 1048575 prints "1024 KB" because %.0f rounds 1023.999.
    if (bytes >= 1048576)
        std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1048576.0);
    else
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1024.0);
    return text;
}

bool pak_damaged() {
    const std::string pak = paths().base + "tkvp.pak";
    std::error_code ec;
    // No pak at all, or a failed query, is not damage; only a file that fails to open as a package
    // is.
    if (!std::filesystem::exists(kiln::fs_path(pak), ec)) return false;
    kiln::RomImage image;
    return !image.open(pak) || !image.is_pak;
}

}  // namespace launcher
