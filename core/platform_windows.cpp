// Windows file services: UTF-16 paths, so any name UTF-8 can express opens.
#include <windows.h>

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

const uint8_t* map_readonly(const std::filesystem::path& path, uint64_t& size) {
    // Others may read but not write: a file still being written fails to map.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length) || length.QuadPart <= 0) {
        CloseHandle(file);
        return nullptr;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);  // the view keeps the file mapped
    if (!view) return nullptr;
    size = uint64_t(length.QuadPart);
    return static_cast<const uint8_t*>(view);
}

void unmap(const uint8_t* data, uint64_t) { UnmapViewOfFile(data); }

}  // namespace kiln::platform
