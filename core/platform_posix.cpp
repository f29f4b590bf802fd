// POSIX file services: native paths are UTF-8 bytes already.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace kiln::platform {

std::filesystem::path path_from_utf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string utf8_from_path(const std::filesystem::path& path) { return path.native(); }

FILE* open_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// The hold is an flock on the log's descriptor, which the kernel drops when the process ends.
intptr_t claim_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kNoFile;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kHeld;
    }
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

const uint8_t* map_readonly(const std::filesystem::path& path, uint64_t& size) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) return nullptr;
    ::madvise(view, size_t(st.st_size), MADV_SEQUENTIAL);
    size = uint64_t(st.st_size);
    return static_cast<const uint8_t*>(view);
}

bool special_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void unmap(const uint8_t* data, uint64_t size) { ::munmap(const_cast<uint8_t*>(data), size_t(size)); }

void rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    std::filesystem::rename(from, to, ec);
}

}  // namespace kiln::platform
