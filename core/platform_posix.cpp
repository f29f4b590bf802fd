// POSIX file services: native paths are UTF-8 bytes already.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace kiln::platform {

std::filesystem::path path_from_utf8(const std::string& utf8) { return std::filesystem::path(utf8); }

// Returns the native bytes as they are; nothing checks that they are valid UTF-8.
std::string utf8_from_path(const std::filesystem::path& path) { return path.native(); }

FILE* open_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

FILE* create_replacing(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    // a few rounds: something may be put at the name again between the removal and the create
    for (int round = 0; round < 4; ++round) {
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link is removed rather than what it points
        // to; rmdir removes only an empty folder, and any other failure ends the loop.
        if (::lstat(path.c_str(), &st) == 0) {
            const int gone = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
            // ENOENT means the name vanished in between, which is what the removal wanted.
            if (gone != 0 && errno != ENOENT) break;
        } else if (errno != ENOENT) {
            break;
        }
        // O_EXCL with O_NOFOLLOW fails on anything at the name, a link included, so the new file
        // is never reached through a link; EEXIST starts another round.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        if (FILE* file = ::fdopen(fd, "wb")) return file;
        ec.assign(errno, std::generic_category());
        ::close(fd);
        return nullptr;
    }
    ec.assign(errno != 0 ? errno : EEXIST, std::generic_category());
    return nullptr;
}

// The hold is an flock on the log's descriptor, which the kernel drops when the process ends.
intptr_t claim_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK a FIFO there would keep every start waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return kNoFile;
    struct stat st {};
    // The type is checked on the opened descriptor, so it describes what was opened, not something
    // put at the name later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotAFile;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kHeld;
    }
    // The descriptor itself is the claim: it is never negative, so it cannot equal the status
    // constants, and closing it in drop_claim releases the flock.
    return fd;
}

void drop_claim(intptr_t claim) {
    if (claim >= 0) ::close(int(claim));
}

FILE* create_held_text(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    ::flock(fd, LOCK_EX | LOCK_NB);
    FILE* file = ::fdopen(fd, "w");
    if (!file) ::close(fd);
    return file;
}

void write_text(FILE* stream, const char* text, size_t size) { std::fwrite(text, 1, size, stream); }

Opened open_regular(const std::filesystem::path& path, FILE*& file, uint64_t& size) {
    file = nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // ENOTDIR and ENAMETOOLONG mean the name cannot exist, as with a/b where a is a regular file,
    // so they count as missing.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? Opened::missing : Opened::failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Opened::not_a_file;
    }
    file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return Opened::failed;
    }
    // The length fstat saw at open; growth or shrinking afterward is left for the reader to
    // detect.
    size = uint64_t(st.st_size);
    return Opened::file;
}

Opened open_unshared(const std::filesystem::path& path, FILE*& file, uint64_t& size) {
    return open_regular(path, file, size);
}

// fseeko takes an off_t rather than fseek's long, so offsets beyond 2 GiB are not cut down where
// off_t is 64 bits.
bool seek(FILE* file, uint64_t offset) { return ::fseeko(file, off_t(offset), SEEK_SET) == 0; }

bool special_file(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows links, so a link to a pipe counts as special, while a missing name does not.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    std::filesystem::rename(from, to, ec);
}

}  // namespace kiln::platform
