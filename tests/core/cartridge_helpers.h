#pragma once
// Shared by the cartridge tests: scratch folders, whole-file reads, hand-made packages and the
// fixture folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace cartridge_test {

namespace fs = std::filesystem;

// A fresh folder for one test, removed again at the end.
struct Scratch {
    fs::path dir;
    Scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "kiln-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                           std::to_string(test_support::process_id());
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

inline std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
inline void put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
    put32(v, at, uint32_t(x));
    put32(v, at + 4, uint32_t(x >> 32));
}

// One byte range that a hand-made package stores.
struct StoredRange {
    uint64_t rom_offset;
    std::vector<uint8_t> data;
};

// How a hand-made package is laid out: as the writer does it (header and range table in the
// first 4 KiB, each range from a 4 KiB boundary), or packed (the ranges right after the table,
// nothing padded), which lets a file be as small as the header.
enum class PakLayout { writer, packed };

// A package of `rom_size` cartridge bytes; its range table lists the ranges in the order given.
inline std::vector<uint8_t> make_package(uint64_t rom_size, const std::vector<StoredRange>& ranges,
                                         PakLayout layout = PakLayout::writer, uint32_t version = 1) {
    auto pad = [&](size_t n) { return layout == PakLayout::writer ? (n + 4095) / 4096 * 4096 : n; };
    std::vector<uint8_t> p(pad(56 + 24 * ranges.size()), 0);
    std::memcpy(p.data(), "KILNPAK", 8);
    put32(p, 8, version);
    put64(p, 40, rom_size);
    put32(p, 48, uint32_t(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) {
        put64(p, 56 + 24 * i, ranges[i].rom_offset);
        put64(p, 64 + 24 * i, ranges[i].data.size());
        put64(p, 72 + 24 * i, p.size());
        p.insert(p.end(), ranges[i].data.begin(), ranges[i].data.end());
        p.resize(pad(p.size()), 0);
    }
    return p;
}

// The peer fixtures (made by independent tools, kept in tests/data); empty when absent.
// The environment variable VK3_FIXTURES_DIR, when set, wins over the build setting.
inline fs::path fixtures() {
    const char* env = std::getenv("VK3_FIXTURES_DIR");
    fs::path dir = fs::path(env && *env ? env : VK3_FIXTURES_DIR) / "cartridge";
    return fs::exists(dir / "README.md") ? dir : fs::path();
}

// They ship with the sources, so a missing folder is a fault, not a reason to skip.
#define REQUIRE_FIXTURES()                                                                          \
    if (cartridge_test::fixtures().empty())                                                         \
    GTEST_FAIL() << "cartridge fixtures not found in " VK3_FIXTURES_DIR "/cartridge"

// The lines of one "[section]" of a fixture listing, up to the next blank line.
inline std::vector<std::string> listing_section(const fs::path& listing, const std::string& section) {
    std::ifstream in(listing);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.rfind("[" + section + "]", 0) == 0;
            continue;
        }
        if (line.empty()) break;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace cartridge_test
