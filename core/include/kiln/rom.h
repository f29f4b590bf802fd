#pragma once
// Read-only view of a cartridge image by cartridge offset: tkvp.pak or a raw .nds dump.
// Bytes that a package does not store read as 0xFF.
#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

struct RomImage {
    struct Range {
        uint64_t rom_offset = 0;
        uint64_t length = 0;
        uint64_t file_offset = 0;
    };

    const uint8_t* data = nullptr;  // the whole mapped file; null while closed
    uint64_t size = 0;              // mapped file size
    uint64_t rom_size = 0;          // cartridge size (a package's stored dump size)
    uint64_t stored = 0;            // cartridge bytes the file holds (the ranges' lengths, at most size)
    bool is_pak = false;
    std::vector<Range> ranges;      // sorted by rom_offset

    RomImage() = default;
    RomImage(const RomImage&) = delete;
    RomImage& operator=(const RomImage&) = delete;
    RomImage(RomImage&& other) noexcept;
    RomImage& operator=(RomImage&& other) noexcept;
    ~RomImage();

    // Opens a package or a raw dump (UTF-8 path); on failure the image is left closed.
    bool open(const std::string& path);
    // Validates the mapped package's header and loads its range table; called by open.
    bool parse_pak();

    void read(uint32_t offset, void* buffer, uint32_t length) const;
    uint32_t read32(uint32_t offset) const;
    std::vector<uint8_t> bytes(uint32_t offset, uint32_t length) const;
    // Whether a copy of these bytes is worth making: they end inside the cartridge and are no
    // more than the file stores. Sizes read from the image are untrusted, and a package's dump
    // size is just a header field: check them here before sizing a copy by them.
    bool within(uint32_t offset, uint32_t length) const;
    // False once the file shrank while it was open: what was read since may be zeros.
    bool intact() const;

private:
    void close();
};

}  // namespace kiln
