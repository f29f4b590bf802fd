// The compiler archive's address, and the copy of an archive that lies in the installation.
#include "toolchain_source.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "file_copy.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "process.h"

namespace launcher {
namespace {

// Gives 0 to 15 for a hex digit in either case ('A' and 'a' both give 10), and -1 for anything
// else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX escapes undone; false for a broken escape or an escaped NUL.
bool percent_decoded(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow '%': in "ab%4" (size 4) i is 2, and 2 + 2 >= 4 refuses it.
        if (i + 2 >= text.size()) return false;
        const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        // "%2F" gives 2 * 16 + 15 = 47, a '/'.
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out.find('\0') == std::string::npos;
}

bool starts_with_file_scheme(const std::string& url) {
    // The scheme's four letters are compared without case, so "FILE:" and "file:" both pass.
    if (url.size() < 5 || url[4] != ':') return false;
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != "file"[i]) return false;
    return true;
}

// A path below the installation folder: no root, no drive, no step up, no empty name.
bool stays_inside(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.find(':') != std::string::npos) return false;  // a drive, or another stream of a file
    size_t start = 0;
    // Using <= also visits the empty name after a trailing separator; compare is 0 only for a name
    // that is exactly "..", so "a/../b" is refused while "a/..b" passes.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    // A trailing separator would leave an empty last name.
    return path.back() != '/' && path.back() != '\\';
}

// "C:\..." or "C:/...": a path on a Windows drive.
bool drive_path(const std::string& text) {
    return text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           (text[2] == '/' || text[2] == '\\');
}

bool this_computer(const std::string& host) {
    if (host.empty()) return true;
    if (host.size() != 9) return false;
    for (size_t i = 0; i < host.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(host[i])) != "localhost"[i]) return false;
    return true;
}

}  // namespace

ToolchainSource toolchain_source(const std::string& url, const std::string& base) {
    ToolchainSource source;
    // Any other scheme stays Remote with an empty path.
    if (!starts_with_file_scheme(url)) return source;
    std::string rest = url.substr(5), path;
    if (rest.compare(0, 2, "//") != 0) {
        // The check runs on the decoded text, so an escaped "%2E%2E" is refused like "..".
        if (!percent_decoded(rest, path) || !stays_inside(path)) {
            source.kind = ToolchainSource::Refused;
            return source;
        }
        source.kind = ToolchainSource::InInstallation;
        // "file:tools/tc.zip" with base "D:/game/" gives "D:/game/tools/tc.zip".
        source.path = base + path;
        return source;
    }
    // file:///path and file://localhost/path name this computer's file; "file://C:\folder" is
    // the form a Windows path takes after the scheme. Another host's file is curl's.
    rest = rest.substr(2);
    if (drive_path(rest)) {
        // A broken escape here leaves the kind Remote, not Refused.
        if (!percent_decoded(rest, path)) return source;
    } else {
        const size_t slash = rest.find('/');
        if (slash == std::string::npos || !this_computer(rest.substr(0, slash)) ||
            !percent_decoded(rest.substr(slash), path))
            return source;
        // "/C:/folder" is a Windows drive's path
        if (drive_path(path.substr(1))) path.erase(0, 1);
    }
    source.kind = ToolchainSource::LocalFile;
    source.path = path;
    return source;
}

LocalArchive open_archive(const std::string& path, uint64_t limit) {
    LocalArchive archive;
    switch (kiln::open_regular_file(kiln::fs_path(path), archive.file, archive.size)) {
        case kiln::ReadOpen::file: archive.kind = LocalArchive::Open; break;
        case kiln::ReadOpen::missing: archive.kind = LocalArchive::Missing; break;
        case kiln::ReadOpen::not_a_file: archive.kind = LocalArchive::NotAFile; break;
        case kiln::ReadOpen::failed: archive.kind = LocalArchive::Failed; break;
    }
    // A limit of 0 accepts any length; an oversized file is closed here so a TooLarge archive
    // holds no handle.
    if (archive.kind == LocalArchive::Open && limit > 0 && archive.size > limit) {
        close_archive(archive);
        archive.kind = LocalArchive::TooLarge;
    }
    return archive;
}

void close_archive(LocalArchive& archive) {
    if (archive.file) std::fclose(archive.file);
    archive.file = nullptr;
}

int copy_archive(LocalArchive& archive, const std::string& to, uint64_t limit,
                 const std::function<void(uint64_t)>& progress, const std::function<bool()>& stop,
                 std::string& output) {
    std::error_code ec;
    // With limit 0 the copy is capped at the length seen when the archive was opened.
    copy_stream(archive.file, kiln::fs_path(to), limit > 0 ? limit : archive.size, stop, progress, ec);
    // The archive is closed on every outcome, before the result is read.
    close_archive(archive);
    if (!ec) return 0;
    std::error_code ignored;
    // A failure to remove the partial copy is not reported.
    std::filesystem::remove(kiln::fs_path(to), ignored);
    if (ec == std::errc::operation_canceled) return kStopped;
    if (ec == std::errc::file_too_large) return kTooLarge;
    output = kiln::error_text(ec);
    return -1;
}

}  // namespace launcher
