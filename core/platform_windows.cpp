// Windows file services: UTF-16 paths, so any name UTF-8 can express opens.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "kiln/utf16.h"
#include "platform.h"

namespace kiln::platform {

std::filesystem::path path_from_utf8(const std::string& utf8) { return std::filesystem::path(utf16_from_utf8(utf8)); }

std::string utf8_from_path(const std::filesystem::path& path) { return utf8_from_utf16(path.native()); }

FILE* open_file(const std::filesystem::path& path, const char* mode) {
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
}

FILE* create_replacing(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    DWORD error = ERROR_FILE_EXISTS;
    // a few rounds: something may be put at the name again between the removal and the create
    for (int round = 0; round < 4; ++round) {
        // the name's own attributes: a link or a junction is removed itself, never what it leads to
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            const BOOL gone = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                                       : DeleteFileW(path.c_str());
            error = GetLastError();
            if (!gone && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) break;
        }
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            break;
        }
        const int fd = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            error = ERROR_INVALID_HANDLE;
            break;
        }
        if (FILE* file = _fdopen(fd, "wb")) return file;
        _close(fd);
        error = ERROR_NOT_ENOUGH_MEMORY;
        break;
    }
    ec.assign(int(error), std::system_category());
    return nullptr;
}

// A held log is open without shared deletion: nobody can rename or remove it while this
// process runs, and the system lets go of it when the process ends. So a file that can be
// opened for deletion is held by nobody, and no one can come to hold it and be moved aside:
// nothing needs to stay open.
intptr_t claim_file(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
        BY_HANDLE_FILE_INFORMATION about{};
        const bool folder = GetFileInformationByHandle(handle, &about) &&
                            (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(handle);
        return disk && !folder ? kFree : kNotAFile;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kNoFile : kHeld;
}

void drop_claim(intptr_t) {}

FILE* create_held_text(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    int fd = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "w");
    if (!file) _close(fd);
    return file;
}

void write_text(FILE* stream, const char* text, size_t size) {
    // A console reads bytes in its own code page (the OEM one), never as UTF-8: it gets UTF-16.
    // A GUI program's stream has no descriptor, and wine cannot reopen it on a console attached
    // later: then the console is the standard handle that attaching set.
    int fd = _fileno(stream);
    HANDLE console = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd))
                             : GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (size > 0 && console && console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        const std::wstring wide = kiln::utf16_from_utf8(std::string_view(text, size));
        DWORD written = 0;
        std::fflush(stream);
        if (!wide.empty() && WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr)) return;
    }
    std::fwrite(text, 1, size, stream);
}

namespace {

Opened open_shared(const std::filesystem::path& path, DWORD share, FILE*& file, uint64_t& size) {
    file = nullptr;
    // Backup semantics let a folder open too, so that it is told apart from a missing name.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_FILENAME_EXCED_RANGE ||
                       error == ERROR_INVALID_NAME
                   ? Opened::missing
                   : Opened::failed;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    LARGE_INTEGER length{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &about) ||
        (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(handle, &length)) {
        CloseHandle(handle);
        return Opened::not_a_file;
    }
    int fd = _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return Opened::failed;
    }
    file = _fdopen(fd, "rb");
    if (!file) {
        _close(fd);
        return Opened::failed;
    }
    size = uint64_t(length.QuadPart);
    return Opened::file;
}

}  // namespace

Opened open_regular(const std::filesystem::path& path, FILE*& file, uint64_t& size) {
    return open_shared(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file, size);
}

Opened open_unshared(const std::filesystem::path& path, FILE*& file, uint64_t& size) {
    return open_shared(path, FILE_SHARE_READ, file, size);
}

bool seek(FILE* file, uint64_t offset) { return _fseeki64(file, int64_t(offset), SEEK_SET) == 0; }

bool special_file(const std::filesystem::path& path) {
    // No access asked: only what kind of object the name opens (a device name such as COM1
    // opens the device wherever it stands).
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type != FILE_TYPE_DISK;
}

// The move std::filesystem makes, keeping the system's error number.
void rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        ec.assign(int(GetLastError()), std::system_category());
}

}  // namespace kiln::platform
