// RomImage over packages written by pak_create, hand-made packages and raw dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "cartridge_helpers.h"
#include "kiln/dump.h"
#include "kiln/rom.h"

using namespace cartridge_test;

namespace {

// The retail dump's location comes from the build-time cartridge directory.
const std::string kRetail = std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds";

// This is used below to count how many times RomImage currently maps a given file.
int mappings_of(const std::string& path) { return test_support::mappings_of(path); }

// This is the state after a failed or never-made open: no data, zero sizes, no ranges, and every
// read returning all ones.
void expect_closed(const kiln::RomImage& rom) {
    EXPECT_EQ(rom.data, nullptr);
    EXPECT_EQ(rom.size, 0u);
    EXPECT_EQ(rom.rom_size, 0u);
    EXPECT_FALSE(rom.is_pak);
    EXPECT_TRUE(rom.ranges.empty());
    EXPECT_EQ(rom.read32(0), 0xFFFFFFFFu);
}

TEST(RomImage, PackageReadsLikeTheDumpInsideItsRangesAndFfOutside) {
    Scratch s;
    std::string error;
    // The package is built from the same retail dump that `raw` opens, so the two can be compared
    // byte by byte.
    ASSERT_TRUE(kiln::pak_create(kRetail, s.path("tkvp.pak"), error, [](double) {})) << error;
    kiln::RomImage pak, raw;
    ASSERT_TRUE(pak.open(s.path("tkvp.pak")));
    ASSERT_TRUE(raw.open(kRetail));
    EXPECT_TRUE(pak.is_pak);
    EXPECT_FALSE(raw.is_pak);
    // A raw dump is modelled as one range covering the whole file from offset 0, both in the image
    // and in the file.
    ASSERT_EQ(raw.ranges.size(), 1u);
    EXPECT_EQ(raw.ranges[0].rom_offset, 0u);
    EXPECT_EQ(raw.ranges[0].length, raw.size);
    EXPECT_EQ(raw.ranges[0].file_offset, 0u);
    ASSERT_EQ(pak.rom_size, raw.rom_size);

    const std::vector<uint8_t> dump = read_file(kRetail);
    // This marks every dump byte that pak_ranges says the package stores. Anything left false must
    // read as 0xFF from the package.
    std::vector<bool> stored(dump.size(), false);
    for (const auto& r : kiln::pak_ranges(dump.data(), dump.size()))
        std::fill(stored.begin() + long(r.rom_offset), stored.begin() + long(r.rom_offset + r.length), true);
    // One read across every range and hole, and a little past the end of the image.
    const std::vector<uint8_t> all = pak.bytes(0, uint32_t(dump.size() + 100));
    for (size_t i = 0; i < all.size(); ++i) {
        // A byte is expected from the dump only when it lies inside a stored range. Holes and the
        // 100 bytes past the end expect 0xFF.
        const uint8_t want = i < dump.size() && stored[i] ? dump[i] : 0xFF;
        ASSERT_EQ(all[i], want) << "offset " << i;
    }
    EXPECT_EQ(raw.bytes(0, uint32_t(dump.size())), dump);

    // Straddling the end of the first range (0x5E20) into the hole after it.
    uint8_t four[4];
    // The read covers 0x5E1E..0x5E21. The two bytes before 0x5E20 come from the range, and the two
    // after it fall in the hole.
    pak.read(0x5E1E, four, 4);
    EXPECT_EQ(four[0], dump[0x5E1E]);
    EXPECT_EQ(four[1], dump[0x5E1F]);
    EXPECT_EQ(four[2], 0xFF);
    EXPECT_EQ(four[3], 0xFF);
    // read32 is little-endian: the bytes 'T','K','V','P' at 0x0C give 0x50564B54.
    EXPECT_EQ(pak.read32(0x0C), 0x50564B54u);  // "TKVP"
    // A read that starts exactly at the end of the image yields all ones.
    EXPECT_EQ(raw.read32(uint32_t(dump.size())), 0xFFFFFFFFu);
    // Four bytes starting at 0xFFFFFFFE run past the 32-bit offset space, and the read still
    // yields all ones rather than data.
    EXPECT_EQ(pak.read32(0xFFFFFFFEu), 0xFFFFFFFFu);
}

TEST(RomImage, OpensOnlySoundFiles) {
    Scratch s;
    // This builds a valid package with one 100-byte range at offset 0, then lets the case corrupt
    // one field.
    auto pak_with = [](auto change) {
        std::vector<uint8_t> p = make_package(0x10000, {{0, std::vector<uint8_t>(100, 7)}});
        change(p);
        return p;
    };
    // The 8-byte copy includes the terminating zero of "KILNPAK", so the file starts with the
    // magic and is 55 bytes long.
    std::vector<uint8_t> magic55(55, 0);
    std::memcpy(magic55.data(), "KILNPAK", 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool opens;
        std::string log;
    } cases[] = {
        {"version 2", make_package(0x10000, {{0, {1}}}, PakLayout::writer, 2), false,
         "[rom] package version 2 is not supported; run tools/extract.py again\n"},
        {"count beyond the file", pak_with([](auto& p) { put32(p, 48, 400); }), false, ""},
        {"entry past the end", pak_with([](auto& p) { put64(p, 64, 5000); }), false, ""},
        {"entry offset overflowing", pak_with([](auto& p) { put64(p, 72, ~uint64_t(0) - 10); }), false, ""},
        {"55 bytes with the magic", magic55, false, ""},
        {"100 bytes", std::vector<uint8_t>(100, 1), false, ""},
        {"empty", {}, false, ""},
        {"512 bytes: a raw dump", std::vector<uint8_t>(512, 1), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(s.path("file"), c.file);
        kiln::RomImage rom;
        ASSERT_TRUE(rom.open(kRetail));  // a failed open also closes what was open before
        testing::internal::CaptureStderr();
        // Only the unsupported version writes to the log. Each other rejection is silent.
        EXPECT_EQ(rom.open(s.path("file")), c.opens);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.log);
        if (c.opens) {
            // A 512-byte file with no package magic opens as a raw dump, so its size becomes
            // rom_size.
            EXPECT_EQ(rom.rom_size, 512u);
        } else {
            expect_closed(rom);
        }
    }
    kiln::RomImage missing;
    EXPECT_FALSE(missing.open(s.path("nothing-here")));
    expect_closed(missing);
}

TEST(RomImage, SortsRangesAndLogsThePackage) {
    Scratch s;
    std::vector<uint8_t> high(16, 0xB0), low(16, 0xA0);
    // The ranges are given out of order (0x2000 before 0x1000), and the package declares a
    // rom_size of 0x3000.
    std::vector<uint8_t> p = make_package(0x3000, {{0x2000, high}, {0x1000, low}});
    // Bytes 16..35 become 0x00, 0x11, ..., 0xFF, 0x10, 0x21, 0x32, 0x43. The open log prints
    // exactly these 20 bytes in hex as the dump digest.
    for (int i = 0; i < 20; ++i) p[16 + i] = uint8_t(i * 17);
    write_file(s.path("tkvp.pak"), p);
    kiln::RomImage rom;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rom.open(s.path("tkvp.pak")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[rom] game data package, 2 ranges, made from dump 00112233445566778899aabbccddeeff10213243\n");
    ASSERT_EQ(rom.ranges.size(), 2u);
    // After open the ranges are sorted by rom_offset.
    EXPECT_EQ(rom.ranges[0].rom_offset, 0x1000u);
    EXPECT_EQ(rom.rom_size, 0x3000u);
    // This covers 0x1000 bytes from 0x1000. Low data fills 0x1000..0x100F and high data fills
    // 0x2000..0x200F, with 0xFF everywhere else.
    std::vector<uint8_t> want(0x1020, 0xFF);
    std::fill(want.begin(), want.begin() + 16, 0xA0);
    std::fill(want.begin() + 0x1000, want.begin() + 0x1010, 0xB0);
    EXPECT_EQ(rom.bytes(0x1000, 0x1020), want);
    // 0x0FFE and 0x0FFF lie in the hole and read as 0xFF. 0x1000 and 0x1001 hold 0xA0. Read
    // little-endian, that gives 0xA0A0FFFF.
    EXPECT_EQ(rom.read32(0x0FFE), 0xA0A0FFFFu);
}

TEST(RomImage, MoveAssignmentHandsOverTheMapping) {
    Scratch s;
    write_file(s.path("a.nds"), std::vector<uint8_t>(4096, 0xAA));
    write_file(s.path("b.nds"), std::vector<uint8_t>(8192, 0xBB));
    kiln::RomImage target;
    ASSERT_TRUE(target.open(s.path("a.nds")));
    {
        kiln::RomImage source;
        ASSERT_TRUE(source.open(s.path("b.nds")));
        EXPECT_EQ(mappings_of(s.path("a.nds")), 1);
        target = std::move(source);
        EXPECT_EQ(mappings_of(s.path("a.nds")), 0);  // the target's own file went away
        // The moved-from source is left empty, so its destructor has nothing to release.
        EXPECT_EQ(source.data, nullptr);
        EXPECT_EQ(mappings_of(s.path("b.nds")), 1);
    }
    EXPECT_EQ(mappings_of(s.path("b.nds")), 1);  // destroying the source unmapped nothing
    EXPECT_EQ(target.rom_size, 8192u);
    EXPECT_EQ(target.read32(8188), 0xBBBBBBBBu);
    kiln::RomImage& same = target;
    // Self-move-assignment must keep the mapping, and reads still return the file's bytes.
    target = std::move(same);
    EXPECT_EQ(target.read32(0), 0xBBBBBBBBu);
}

TEST(RomImage, ReadsThePeersCartridges) {
    REQUIRE_FIXTURES();
    kiln::RomImage rom;
    ASSERT_TRUE(rom.open((fixtures() / "fs-tree.nds").string()));
    EXPECT_EQ(rom.read32(0x0C), 0x5453465Au);
    EXPECT_EQ(rom.read32(0x200), 0xA9000000u);
    EXPECT_EQ(rom.read32(0x8000), 0xA7000000u);
    // fs-tree.nds is 114988 bytes long, so this read starts exactly at its end. The bytes check
    // below shows the last two file bytes followed by 0xFF.
    EXPECT_EQ(rom.read32(114988), 0xFFFFFFFFu);
    const std::vector<uint8_t> file = read_file(fixtures() / "fs-tree.nds");
    EXPECT_EQ(rom.bytes(114986, 4), (std::vector<uint8_t>{file[114986], file[114987], 0xFF, 0xFF}));
    // Reopening the same object replaces the previous mapping with the new file.
    ASSERT_TRUE(rom.open((fixtures() / "base.nds").string()));
    EXPECT_EQ(rom.read32(0x0C), 0x50564B54u);
    // The header fields the listing gives.
    for (const std::string& line : listing_section(fixtures() / "base.listing.txt", "header")) {
        // Only lines starting with "0x" are field rows of the form offset, name and value, all in
        // hex. Every other line of the section is skipped.
        if (line.rfind("0x", 0) != 0) continue;
        std::istringstream in(line);
        std::string offset, name, value;
        in >> offset >> name >> value;
        EXPECT_EQ(rom.read32(uint32_t(std::stoul(offset, nullptr, 16))), std::stoul(value, nullptr, 16)) << name;
    }
}

}  // namespace
