// pak_create reads a dump once: a dump larger than one progress step, accepted by this test's own
// known-dump table, changed between the steps of that reading.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "cartridge_helpers.h"
#include "kiln/dump.h"
#include "kiln/files.h"
#include "kiln/hash.h"
#include "kiln/rom.h"

using namespace cartridge_test;

namespace {

// The test copies the generated dump's 40-character digest into this buffer before calling
// pak_create. Because the first row of kDumps points at this buffer rather than at a copy, that
// row then matches exactly the dump the test wrote.
char g_accepted[41] = "0000000000000000000000000000000000000000";
// Only the first row tracks g_accepted. supported_dump hands out that row, so the dump the test
// accepts is also the one reported as supported.
const kiln::KnownDump kDumps[] = {{g_accepted, "retail", true},
                                  {"ffffffffffffffffffffffffffffffffffffffff", "fan-translation", false}};

}  // namespace

// This program's known dumps, in place of the build's table.
namespace kiln {
// This is a linear scan over kDumps that returns a pointer into the static table. A digest that is
// not exactly 40 characters never matches. The comparison is a raw memcmp, so hex letters must
// agree in case as well as value.
const KnownDump* find_dump(const std::string& sha1) {
    for (const KnownDump& row : kDumps)
        if (sha1.size() == 40 && std::memcmp(sha1.data(), row.sha1, 40) == 0) return &row;
    return nullptr;
}
const KnownDump* supported_dump() { return &kDumps[0]; }
}  // namespace kiln

namespace {

#if defined(_WIN32)
// When this is true, the expectation that the change was actually made is skipped, and an unmade
// change is judged as packed.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
// This must equal pak_create's progress step. For the 20 MiB dump the first report is 8/20 = 0.4,
// and a successful run reports ceil(20/8) = 3 times.
constexpr uint64_t kStep = 8u << 20;

// The whole buffer is hashed in one update. The result fills g_accepted and also predicts the
// digest that pak_create should report for the dump changed ahead of the reader.
std::string sha1_hex(const std::vector<uint8_t>& data) {
    kiln::Sha1 sha;
    sha.update(data.data(), data.size());
    return sha.hex();
}

// 20 MiB: the header, an ARM9 program and three files of 6 MiB, one across the first step's end.
std::vector<uint8_t> big_cartridge() {
    // The image is 20971520 bytes of 0xFF. Bytes outside the header, the program and the three
    // files stay 0xFF.
    std::vector<uint8_t> rom(20u << 20, 0xFF);
    std::memset(rom.data(), 0, 0x4000);
    std::memcpy(&rom[0x0C], "TKVP", 4);
    put32(rom, 0x20, 0x4000);
    put32(rom, 0x2C, 0x1000);
    // The ranges are [start, end) pairs of 6 MiB each: 0x10000..0x610000, 7..13 MiB (across the 8
    // MiB step end), and 14..20 MiB (up to the image end). The change at 15 MiB lands inside the
    // third range.
    const uint32_t files[][2] = {{0x10000, 0x610000}, {7u << 20, 13u << 20}, {14u << 20, 20u << 20}};
    put32(rom, 0x48, 0x6000);
    // The table at 0x6000 is 24 bytes long, which is three 8-byte entries of start and end.
    put32(rom, 0x4C, 8 * 3);
    for (int i = 0; i < 3; ++i) {
        put32(rom, 0x6000 + 8 * i, files[i][0]);
        put32(rom, 0x6000 + 8 * i + 4, files[i][1]);
    }
    // A fixed seed makes every run produce the same dump, and so the same digest. The program
    // region uses the low byte of each step and the files use bits 8..15.
    uint32_t x = 12345;
    for (size_t i = 0x4000; i < 0x5000; ++i) rom[i] = uint8_t(x = x * 1103515245u + 12345u);
    for (const auto& f : files)
        for (size_t i = f[0]; i < f[1]; ++i) rom[i] = uint8_t((x = x * 1103515245u + 12345u) >> 8);
    return rom;
}

// The file is opened with "r+b" so it is overwritten in place without truncation. Writing at the
// current end (20 MiB) appends, which grows the file. The result is false if opening, seeking,
// writing or closing fails.
bool change_file(const std::string& path, uint64_t at, const std::vector<uint8_t>& bytes) {
    FILE* f = kiln::open_file(kiln::fs_path(path), "r+b");
    if (!f) return false;
    bool ok = std::fseek(f, long(at), SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

TEST(PakOnePass, WhatWasReadIsPackedAndAChangeAheadIsRefused) {
    Scratch s;
    // The non-ASCII bytes in the name make every access go through fs_path rather than a plain
    // narrow path.
    const std::string dump = s.path("Cart\xC3\xA3o \xE3\x83\x80\xE3\x83\xB3\xE3\x83\x97.nds");
    const std::string pak = s.path("tkvp.pak");
    const std::vector<uint8_t> rom = big_cartridge();
    const std::string digest = sha1_hex(rom);
    std::memcpy(g_accepted, digest.data(), 40);
    write_file(kiln::fs_path(dump), rom);
    std::string error;
    // This first run packs the untouched dump. Its output is the reference that each "packed" case
    // must reproduce byte for byte.
    ASSERT_TRUE(kiln::pak_create(dump, pak, error, [](double) {})) << error;
    const std::vector<uint8_t> accepted = read_file(kiln::fs_path(pak));
    {
        kiln::RomImage image;
        ASSERT_TRUE(image.open(pak));
        EXPECT_EQ(image.bytes(0x4000, 0x1000), std::vector<uint8_t>(rom.begin() + 0x4000, rom.begin() + 0x5000));
        EXPECT_EQ(image.bytes(7u << 20, 6u << 20), std::vector<uint8_t>(rom.begin() + (7u << 20), rom.begin() + (13u << 20)));
    }
    fs::remove(kiln::fs_path(pak));

    const std::vector<uint8_t> other(4096, 0x5A);
    // This holds the 4096 bytes of 0x5A at 15 MiB.
    std::vector<uint8_t> ahead = rom;  // the dump as it ends up when changed past the first step
    std::copy(other.begin(), other.end(), ahead.begin() + (15u << 20));
    enum class Then { packed, unknown, changed };
    struct Case {
        const char* name;
        std::function<bool()> change;
        Then then;
    } cases[] = {
        {"bytes already read", [&] { return change_file(dump, 0x4000, other); }, Then::packed},
        {"bytes not read yet", [&] { return change_file(dump, 15u << 20, other); }, Then::unknown},
        {"cut short", [&] {
             std::error_code ec;
             fs::resize_file(kiln::fs_path(dump), 12u << 20, ec);
             return !ec;
         }, Then::changed},
        {"grown", [&] { return change_file(dump, 20u << 20, other); }, Then::changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the full original dump, undoing the previous case's change.
        write_file(kiln::fs_path(dump), rom);
        std::vector<double> progress;
        bool changed = false;
        // Stderr is captured only to keep the run's messages out of the test output. The captured
        // text is discarded.
        testing::internal::CaptureStderr();
        const bool ok = kiln::pak_create(dump, pak, error, [&](double f) {
            // Changing 0x4000 touches bytes already read. Changing 15 MiB touches bytes not yet
            // read, so the digest no longer matches a known dump. Truncating to 12 MiB or
            // appending at 20 MiB changes the size.
            if (progress.empty()) changed = c.change();  // the first 8 MiB were read
            progress.push_back(f);
        });
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(progress.empty());
        EXPECT_DOUBLE_EQ(progress[0], double(kStep) / double(rom.size()));  // one reading, not two
        if (ok) {
            EXPECT_EQ(progress.size(), 3u);
        }
        EXPECT_FALSE(fs::exists(kiln::fs_path(pak + ".tmp")));
        if (!kWindows) {
            EXPECT_TRUE(changed);  // else the system keeps a file being read as it is
        }
        // If the change could not be made, the dump is still the accepted one and must pack
        // normally.
        const Then then = changed ? c.then : Then::packed;
        if (then == Then::packed) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(read_file(kiln::fs_path(pak)), accepted);
            fs::remove(kiln::fs_path(pak));
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(fs::exists(kiln::fs_path(pak)));
        if (then == Then::changed) {
            EXPECT_EQ(error, dump + " changed while it was read.");
        } else {
            // The reported digest is that of the changed dump. This shows that pak_create hashed
            // the bytes it actually read, including the changed tail, in the same reading.
            EXPECT_NE(error.find("SHA-1: " + sha1_hex(ahead) + "\n"), std::string::npos) << error;
        }
    }
}

}  // namespace
