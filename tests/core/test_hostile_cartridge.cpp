// Damaged packages must cost memory bounded by what they store. This program refuses every
// single allocation above a cap while one is armed, so a copy sized by an untrusted header
// field fails the test at once instead of taking gigabytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "cartridge_helpers.h"
#include "kiln/nitro.h"

namespace {
size_t g_cap = 0;  // 0: no cap
}  // namespace

// GCC pairs the replaced operators with their standard forms and reports malloc/free as mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (g_cap != 0 && n > g_cap) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace cartridge_test;

namespace {

struct AllocationCap {
    explicit AllocationCap(size_t bytes) { g_cap = bytes; }
    ~AllocationCap() { g_cap = 0; }
};

constexpr size_t kCap = 16u << 20;

// A version 1 package packed tight, so that nothing but the tables' claims is large.
std::vector<uint8_t> package(uint64_t rom_size, const std::vector<StoredRange>& ranges) {
    return make_package(rom_size, ranges, PakLayout::packed);
}

TEST(HostileCartridge, TablesOfADamagedPackageCostNoMoreThanItStores) {
    // A header whose tables claim 256 MiB each, inside a cartridge as large as they say.
    std::vector<uint8_t> header(0x200, 0);
    for (uint32_t field : {0x40u, 0x48u, 0x50u}) {
        put32(header, field, 0x1000);
        put32(header, field + 4, 0x10000000);
    }
    std::vector<uint8_t> fat(16, 0);  // file 0 claims 3 GiB of the cartridge
    put32(fat, 0, 0x1000);
    put32(fat, 4, 0xC0001000);
    std::vector<uint8_t> header_fat = header;
    put32(header_fat, 0x48, 0x300);
    put32(header_fat, 0x4C, 16);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"56 bytes: no ranges, the largest dump size", package(~uint64_t(0), {})},
        {"a stored header naming huge tables", package(uint64_t(1) << 40, {{0, header}})},
        {"an allocation entry naming 3 GiB", package(uint64_t(1) << 40, {{0, header_fat}, {0x300, fat}})},
    };
    Scratch s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(s.path("tkvp.pak"), c.file);
        kiln::RomImage rom;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(rom.open(s.path("tkvp.pak")));  // the format allows it; its tables do not
        testing::internal::GetCapturedStderr();
        AllocationCap cap(kCap);
        EXPECT_TRUE(kiln::nitro_files(rom).empty());
        EXPECT_TRUE(kiln::nitro_overlays(rom).empty());
        EXPECT_TRUE(kiln::nitro_overlay_image(rom, kiln::NitroOverlay{}).empty());
    }
}

TEST(HostileCartridge, CopiesAreBoundedByTheStoredBytes) {
    Scratch s;
    std::vector<uint8_t> a(100, 1), b(60, 2);
    write_file(s.path("tkvp.pak"), package(0x100000, {{0x1000, a}, {0x8000, b}}));
    kiln::RomImage rom;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rom.open(s.path("tkvp.pak")));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rom.stored, 160u);
    EXPECT_TRUE(rom.within(0x1000, 100));
    EXPECT_TRUE(rom.within(0xFFF60, 160));  // holes may lie inside a copy; only its size is bounded
    EXPECT_FALSE(rom.within(0x1000, 161));
    EXPECT_FALSE(rom.within(0xFFFA0, 100));  // past the cartridge's end
    EXPECT_FALSE(rom.within(0xFFFFFFFF, 2));

    std::vector<uint8_t> raw(4096, 0);
    write_file(s.path("raw.nds"), raw);
    ASSERT_TRUE(rom.open(s.path("raw.nds")));
    EXPECT_EQ(rom.stored, 4096u);
    EXPECT_TRUE(rom.within(0, 4096));
    EXPECT_FALSE(rom.within(1, 4096));
}

}  // namespace
