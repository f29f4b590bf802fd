/*
 * Presents a ROM as one address space over a read-only file mapping. The file is either a raw dump
 * of at least 512 bytes taken whole, or a package whose header lists ranges placing pieces of the
 * file at ROM offsets. open maps and classifies the file, parse_pak fills and sorts the ranges,
 * and read, read32 and bytes copy from them, giving 0xFF where no range reaches.
 */
#include <algorithm>
#include <cstring>

#include "kiln/files.h"
#include "kiln/log.h"
#include "kiln/rom.h"

namespace kiln {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

}  // namespace

RomImage::RomImage(RomImage&& other) noexcept
    : data(other.data), size(other.size), rom_size(other.rom_size), stored(other.stored), is_pak(other.is_pak),
      ranges(std::move(other.ranges)) {
    // Clearing other.data before other.close() keeps that close from handing this mapping, now
    // owned here, to unmap_file.
    other.data = nullptr;
    other.close();
}

RomImage& RomImage::operator=(RomImage&& other) noexcept {
    if (this == &other) return *this;
    close();
    data = other.data;
    size = other.size;
    rom_size = other.rom_size;
    stored = other.stored;
    is_pak = other.is_pak;
    ranges = std::move(other.ranges);
    other.data = nullptr;
    other.close();
    return *this;
}

RomImage::~RomImage() { close(); }

bool RomImage::intact() const { return map_intact(data); }

void RomImage::close() {
    unmap_file(data, size);
    data = nullptr;
    size = 0;
    rom_size = 0;
    stored = 0;
    is_pak = false;
    ranges.clear();
}

bool RomImage::open(const std::string& path) {
    close();
    data = map_file(path, size);
    if (!data) {
        size = 0;
        return false;
    }
    // The 8 compared bytes include the string's terminating zero. A file with this header that
    // fails parse_pak is not retried as a raw dump.
    if (size >= 56 && std::memcmp(data, "KILNPAK", 8) == 0) {
        is_pak = true;
        if (parse_pak()) return true;
    } else if (size >= 512) {
        rom_size = stored = size;
        ranges.push_back({0, size, 0});
        return true;
    }
    close();
    return false;
}

bool RomImage::parse_pak() {
    uint32_t version = le32(data + 8);
    if (version != 1) {
        log_printf("[rom] package version %u is not supported; run tools/extract.py again\n", version);
        return false;
    }
    rom_size = le64(data + 40);
    uint64_t n = le32(data + 48);
    // n comes from 32 bits, so 56 + 24 * n cannot overflow in 64 bits; every 24-byte entry must
    // lie inside the file.
    if (size < 56 + 24 * n) return false;
    ranges.clear();
    ranges.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* entry = data + 56 + 24 * i;
        Range r{le64(entry), le64(entry + 8), le64(entry + 16)};
        // Compared as length > size - file_offset rather than by adding, so a huge offset or
        // length cannot wrap past the check.
        if (r.file_offset > size || r.length > size - r.file_offset) return false;
        ranges.push_back(r);
        stored = std::min(size, stored + r.length);  // ranges may overlap in the file
    }
    // read binary-searches the ranges by ROM offset, so they must be in this order.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.rom_offset < b.rom_offset; });
    char digest[41];
    for (int i = 0; i < 20; ++i) std::snprintf(digest + 2 * i, 3, "%02x", data[16 + i]);
    log_printf("[rom] game data package, %u ranges, made from dump %s\n", unsigned(n), digest);
    return true;
}

void RomImage::read(uint32_t offset, void* buffer, uint32_t length) const {
    if (length == 0) return;  // an empty vector's buffer may be null
    uint8_t* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0xFF, length);
    const uint64_t a = offset, b = uint64_t(offset) + length;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), a,
                               [](uint64_t at, const Range& r) { return at < r.rom_offset + r.length; });
    for (; it != ranges.end() && it->rom_offset < b; ++it) {
        uint64_t from = std::max(a, it->rom_offset);
        uint64_t to = std::min(b, it->rom_offset + it->length);
        // Example: one range at ROM 0x1000 of length 0x100, reading 0x20 bytes at 0x10F0 gives
        // from 0x10F0 and to 0x1100, so 16 bytes are copied and the last 16 stay 0xFF.
        if (from < to) std::memcpy(out + (from - a), data + it->file_offset + (from - it->rom_offset), to - from);
    }
}

uint32_t RomImage::read32(uint32_t offset) const {
    uint8_t b[4];
    read(offset, b, 4);
    return le32(b);
}

bool RomImage::within(uint32_t offset, uint32_t length) const {
    // The sum is taken in 64 bits so it cannot wrap; length is also bounded by the bytes the file
    // actually stores.
    return uint64_t(offset) + length <= rom_size && length <= stored;
}

std::vector<uint8_t> RomImage::bytes(uint32_t offset, uint32_t length) const {
    std::vector<uint8_t> out(length);
    read(offset, out.data(), length);
    return out;
}

}  // namespace kiln
