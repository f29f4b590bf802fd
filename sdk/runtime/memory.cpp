// Guest memory: the ARM9 side of the handheld's map, one 4 KiB page table for the fast path.
#include <stdio.h>
#include <string.h>


#include "kiln/guest.h"
#include "kiln/runtime.h"

namespace kiln {

namespace detail {
uint8_t* g_pages[1u << (32 - kPageBits)];
alignas(64) uint8_t g_ram[0x400000];
uint32_t g_ram_span = 0;
}

namespace {

constexpr uint32_t kPage = 1u << detail::kPageBits;

struct Region {
    uint32_t start;   // first guest address
    uint32_t span;    // guest bytes covered (the buffer repeats across it)
    uint32_t size;    // buffer size, a multiple of the page size
};

// Main RAM, shared WRAM, palette, engine A/B background and object VRAM, the LCDC banks,
// OAM, and the BIOS area. The TCMs are mapped on top of these.
constexpr Region kRegions[] = {
    {0x02000000u, 0x01000000u, 0x00400000u},
    {0x03000000u, 0x01000000u, 0x00008000u},
    {0x05000000u, 0x01000000u, 0x00001000u},
    {0x06000000u, 0x00200000u, 0x00080000u},
    {0x06200000u, 0x00200000u, 0x00020000u},
    {0x06400000u, 0x00200000u, 0x00040000u},
    {0x06600000u, 0x00200000u, 0x00020000u},
    {0x06800000u, 0x00800000u, 0x000A4000u},
    {0x07000000u, 0x01000000u, 0x00001000u},
    {0xFFFF0000u, 0x00010000u, 0x00008000u},
};
constexpr uint32_t kItcmSize = 0x8000u, kItcmSpan = 0x02000000u;
constexpr uint32_t kDtcmSize = 0x4000u;
constexpr uint32_t kIoStart = 0x04000000u, kIoSize = 0x00010000u;

constexpr size_t kRegionCount = sizeof(kRegions) / sizeof(kRegions[0]);

// Where region i (main RAM aside) lies in the arena; kRegionCount gives the TCMs' and I/O's start.
constexpr uint32_t arena_offset(size_t i) {
    uint32_t off = 0;
    for (size_t k = 1; k < i; ++k) off += kRegions[k].size;
    return off;
}
constexpr uint32_t kItcmAt = arena_offset(kRegionCount), kDtcmAt = kItcmAt + kItcmSize,
                   kIoAt = kDtcmAt + kDtcmSize;

// Every region but main RAM, the TCMs and the I/O registers, static like main RAM.
alignas(64) uint8_t g_arena[kIoAt + kIoSize];
uint8_t* const g_itcm = g_arena + kItcmAt;
uint8_t* const g_dtcm = g_arena + kDtcmAt;
uint8_t* const g_io = g_arena + kIoAt;
uint32_t g_dtcm_base = 0x027E0000u, g_dtcm_span = kDtcmSize;
int g_unmapped_reports = 0;
// The page table and all guest memory are static, zero until the first reset maps them: only a
// later reset has anything to clear (14 MiB that a fresh process would touch for nothing).
bool g_mapped_once = false;

// Main RAM lives in detail::g_ram, for the inline fast path; the other regions in g_buffers.
uint8_t* region_data(size_t i) { return i == 0 ? detail::g_ram : g_arena + arena_offset(i); }

void update_ram_span() {
    bool covered = false;
    for (uint32_t off = 0; off < sizeof detail::g_ram && !covered; off += kPage)
        covered = detail::g_pages[(detail::kRamBase + off) >> detail::kPageBits] != detail::g_ram + off;
    detail::g_ram_span = covered ? 0 : uint32_t(sizeof detail::g_ram);
}

void map(uint32_t start, uint32_t span, uint8_t* buffer, uint32_t size) {
    for (uint64_t off = 0; off < span; off += kPage)
        detail::g_pages[(start + uint32_t(off)) >> detail::kPageBits] = buffer + (off % size);
}

// What lies under [start, start + span) without the DTCM: a region's pages or nothing.
void unmap_to_regions(uint32_t start, uint32_t span) {
    for (uint64_t off = 0; off < span; off += kPage) {
        uint32_t a = start + uint32_t(off);
        uint8_t* page = nullptr;
        if (a < kItcmSpan) page = g_itcm + (a % kItcmSize & ~(kPage - 1));
        for (size_t i = 0; i < sizeof(kRegions) / sizeof(kRegions[0]); ++i) {
            const Region& r = kRegions[i];
            if (a - r.start < r.span) page = region_data(i) + ((a - r.start) % r.size);
        }
        detail::g_pages[a >> detail::kPageBits] = page;
    }
}

void report_unmapped(const char* what, uint32_t addr) {
    if (g_unmapped_reports < 16) {
        fprintf(stderr, "[guest] %s of unmapped address 0x%08X\n", what, addr);
        if (++g_unmapped_reports == 16) fprintf(stderr, "[guest] further unmapped accesses not reported\n");
    }
}

}  // namespace

void memory_reset() {
    if (g_mapped_once) {
        memset(detail::g_pages, 0, sizeof(detail::g_pages));
        memset(detail::g_ram, 0, sizeof detail::g_ram);
        memset(g_arena, 0, sizeof g_arena);
    }
    g_mapped_once = true;
    for (size_t i = 0; i < kRegionCount; ++i) map(kRegions[i].start, kRegions[i].span, region_data(i), kRegions[i].size);
    map(0, kItcmSpan, g_itcm, kItcmSize);
    g_dtcm_base = 0x027E0000u;
    g_dtcm_span = kDtcmSize;
    map(g_dtcm_base, g_dtcm_span, g_dtcm, kDtcmSize);
    g_unmapped_reports = 0;
    update_ram_span();
}

uint32_t dtcm_base() { return g_dtcm_base; }

// CP15 c9,c1,0: base in bits 12-31, virtual size 512 << bits 1-5 (the 16 KiB repeat across it).
void dtcm_move(uint32_t region) {
    if (!g_mapped_once) memory_reset();
    uint32_t shift = (region >> 1) & 0x1F;
    uint32_t span = shift >= 23 ? 0x20000000u : 512u << shift;
    if (span < kDtcmSize) span = kDtcmSize;
    if (span > 0x02000000u) span = 0x02000000u;
    unmap_to_regions(g_dtcm_base, g_dtcm_span);
    g_dtcm_base = region & ~(span - 1) & ~(kPage - 1);
    g_dtcm_span = span;
    map(g_dtcm_base, g_dtcm_span, g_dtcm, kDtcmSize);
    update_ram_span();
}

uint8_t* guest_ptr(uint32_t addr, uint32_t len) {
    uint8_t* page = detail::g_pages[addr >> detail::kPageBits];
    const uint64_t end = uint64_t(addr) + len;
    if (!page || end > (uint64_t(1) << 32)) return nullptr;
    // Pages further on must continue the same host block: a mirror or a TCM breaks the run.
    const uint32_t first = addr & ~detail::kPageMask;
    for (uint64_t at = uint64_t(first) + kPage; at < end; at += kPage)
        if (reinterpret_cast<uintptr_t>(detail::g_pages[at >> detail::kPageBits]) !=
            reinterpret_cast<uintptr_t>(page) + (at - first))
            return nullptr;
    return page + (addr & detail::kPageMask);
}

bool guest_load(uint32_t addr, const void* data, size_t size) {
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (size > 0) {
        uint32_t chunk = kPage - (addr & detail::kPageMask);
        if (chunk > size) chunk = uint32_t(size);
        uint8_t* dst = guest_ptr(addr, chunk);
        if (!dst) return false;
        memcpy(dst, src, chunk);
        src += chunk;
        addr += chunk;
        size -= chunk;
    }
    return true;
}

namespace detail {

uint32_t slow_read(uint32_t addr, int size) {
    if (addr - kIoStart < kIoSize && g_mapped_once) {
        uint32_t v = 0;
        memcpy(&v, g_io + (addr - kIoStart), size_t(size));
        return v;
    }
    // The cartridge slot reads as open bus when nothing is inserted.
    if (addr - 0x08000000u < 0x03000000u) return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    report_unmapped("read", addr);
    return 0;
}

void slow_write(uint32_t addr, uint32_t value, int size) {
    if (addr - kIoStart < kIoSize && g_mapped_once) {
        memcpy(g_io + (addr - kIoStart), &value, size_t(size));
        return;
    }
    if (addr - 0x08000000u < 0x03000000u) return;
    report_unmapped("write", addr);
}

}  // namespace detail

}  // namespace kiln
