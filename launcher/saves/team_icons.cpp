/*
 * Reads the character icons and the save marker out of tkvp.pak, keeping all state in g_icons.
 * load_icons runs once and stores three things: the compressed icon pack, an id-to-entry index
 * into it, and the already decoded marker pixels. team_icon decodes an entry with lz10 and then
 * icon_pixels only when that id is first asked for, and caches the texture. team_marker turns the
 * marker pixels into a texture on its first call and then drops them. Before load_icons has run,
 * the index and pixels are empty, so both return null.
 */
#include "team_icons.h"

#include <SDL3/SDL_render.h>

#include <cstring>
#include <map>
#include <string>

#include "kiln/log.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "paths.h"

namespace launcher {
namespace {

constexpr uint32_t kSfp = 0x00504653;  // "SFP\0"
// The RGBA output sizes: icons are cropped out of a 32-pixel-wide picture, and the marker out of a
// grid of 8 x 8 tiles that is three tiles wide.
constexpr int kIconW = 25, kIconH = 23, kMarkerW = 17, kMarkerH = 15;

// One icon in the pack: where its compressed stream starts in blob and how many bytes it spans.
struct IconEntry {
    uint64_t offset = 0;
    uint32_t size = 0;
};

// marker_pixels waits here until a renderer asks for it. textures also remembers null results, so
// an id that failed is not decoded again.
struct Icons {
    bool tried = false;
    std::vector<uint8_t> marker_pixels;
    SDL_Texture* marker = nullptr;
    std::vector<uint8_t> blob;
    uint32_t stride = 0;
    std::map<uint16_t, IconEntry> index;
    std::map<uint16_t, SDL_Texture*> textures;
};

Icons g_icons;

// Little-endian 32-bit read; the caller must have checked that at + 4 fits in b.
uint32_t get32(const std::vector<uint8_t>& b, uint64_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A 15-bit colour as RGBA; index 0 is see-through.
void put_colour(uint8_t* out, const uint8_t* palette, unsigned index) {
    if (index == 0) {
        std::memset(out, 0, 4);
        return;
    }
    // Two-byte little-endian palette entries with five bits per channel, red lowest. For example,
    // 0x7C1F gives red 31 -> 255, green 0 and blue 31 -> 255, and a channel value of 16 becomes 16
    // * 255 / 31 = 131.
    unsigned c = palette[2 * index] | palette[2 * index + 1] << 8;
    out[0] = uint8_t((c & 31) * 255 / 31);
    out[1] = uint8_t(((c >> 5) & 31) * 255 / 31);
    out[2] = uint8_t(((c >> 10) & 31) * 255 / 31);
    out[3] = 255;
}

// ABGR8888 takes the bytes in R, G, B, A order on little-endian machines, which is the order
// put_colour writes. Nearest scaling keeps the small pictures sharp when drawn larger. Returns
// null when there is no renderer or creation fails.
SDL_Texture* make_texture(SDL_Renderer* renderer, const std::vector<uint8_t>& pixels, int w, int h) {
    if (!renderer) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);
    return t;
}

std::vector<uint8_t> file_bytes(const kiln::RomImage& rom, const kiln::NitroFile& f) {
    // Allocation entries are not validated: never copy more than the image holds.
    if (f.end < f.start || !rom.within(f.start, f.end - f.start)) return {};
    return rom.bytes(f.start, f.end - f.start);
}

}  // namespace

// Layout: a 0x10 byte, then a 24-bit output size, then groups of one flag byte with its high bit
// first. A clear bit copies one literal byte. A set bit is a two-byte reference: high nibble + 3
// is the count, the remaining 12 bits + 1 the distance. For example, 0x21 0x05 copies 5 bytes from
// 262 back. The copy runs byte by byte, so a distance shorter than the count repeats recent
// output.
std::vector<uint8_t> lz10(const uint8_t* data, uint64_t size) {
    if (size < 4 || data[0] != 0x10) return {};
    const uint64_t want = uint64_t(data[1]) | uint64_t(data[2]) << 8 | uint64_t(data[3]) << 16;
    std::vector<uint8_t> out;
    out.reserve(want);
    uint64_t pos = 4;
    while (out.size() < want && pos < size) {
        uint8_t flags = data[pos++];
        for (int bit = 7; bit >= 0 && out.size() < want && pos < size; --bit) {
            if (flags & (1u << bit)) {
                if (size - pos < 2) return {};
                uint8_t b0 = data[pos], b1 = data[pos + 1];
                pos += 2;
                uint64_t distance = (uint64_t(b0 & 0xF) << 8 | b1) + 1;
                unsigned count = (b0 >> 4) + 3;
                // A reference that points before the start of the output makes the whole stream
                // invalid.
                if (distance > out.size()) return {};
                for (unsigned i = 0; i < count && out.size() < want; ++i) out.push_back(out[out.size() - distance]);
            } else {
                out.push_back(data[pos++]);
            }
        }
    }
    // Input that runs out before the declared size is reached also yields empty.
    if (out.size() != want) return {};
    return out;
}

std::vector<uint8_t> icon_pixels(const std::vector<uint8_t>& p) {
    const uint64_t n = p.size();
    // Header words at 4, 8, 12 and 20 give the pixel offset, the pixel size, the palette offset
    // and a block offset.
    if (n < 28 || get32(p, 0) != 3) return {};
    const uint64_t pixels = get32(p, 4), pixel_size = get32(p, 8), palette = get32(p, 12), block = get32(p, 20);
    // A palette needs 32 bytes: 16 colours of two bytes each.
    if (block + 4 > n || palette + 32 > n) return {};
    if (p[block + 2] != 2 || p[block + 3] != 2) return {};
    // The crop reads at most byte (6 + 22) * 16 + (4 + 24) / 2 = 462 of the pixel data, so
    // requiring 512 keeps every read inside it.
    if (pixel_size < 512 || pixels + pixel_size > n) return {};
    std::vector<uint8_t> out(kIconW * kIconH * 4);
    for (int j = 0; j < kIconH; ++j)
        for (int l = 0; l < kIconW; ++l) {
            // The crop starts at column 4, row 6. Rows are 16 bytes, or 32 pixels at four bits
            // each; an even x takes the low nibble.
            unsigned x = unsigned(l) + 4, y = unsigned(j) + 6;
            uint8_t b = p[pixels + y * 16 + x / 2];
            put_colour(&out[(size_t(j) * kIconW + l) * 4], &p[palette], x % 2 ? b >> 4 : b & 15);
        }
    return out;
}

std::vector<uint8_t> marker_pixels(const std::vector<uint8_t>& stored) {
    std::vector<uint8_t> c;
    if (stored.size() >= 4 && get32(stored, 0) == kSfp) c = stored;
    else c = lz10(stored.data(), stored.size());
    const uint64_t n = c.size();
    // Accepts the container either stored plain or LZ10-compressed; either way it must start with
    // kSfp once unpacked.
    if (n < 36 || get32(c, 0) != kSfp || n < 48 || get32(c, 32) < 48) return {};
    const uint64_t base = get32(c, 16), table_end = get32(c, 32);
    const std::string wanted = "SFDN_I00.PAC";
    // Walks 16-byte table entries from offset 32. Each entry starts with the offset of a
    // zero-terminated name. The walk stops at the entry naming wanted, or fails at table_end or
    // the end of the data.
    uint64_t e = 32;
    for (;;) {
        uint64_t name = get32(c, e);
        if (name < n) {
            uint64_t len = 0;
            while (name + len < n && c[name + len] != 0) ++len;
            if (std::string(reinterpret_cast<const char*>(&c[name]), len) == wanted) break;
        }
        if (table_end < e + 32 || n < e + 32) return {};
        e += 16;
    }
    // The entry gives the size at +4 and the start at +8 in 32-byte units after base. For example,
    // 3 with base 0x100 starts at 0x160.
    const uint64_t size = get32(c, e + 4), offset = uint64_t(get32(c, e + 8)) * 32 + base;
    if (offset + size > n) return {};
    std::vector<uint8_t> pack(c.begin() + std::ptrdiff_t(offset), c.begin() + std::ptrdiff_t(offset + size));

    struct Slice {
        uint64_t offset, size;
    };
    std::vector<Slice> slices;
    // The pack starts with a count, then up to eight (offset, size) pairs, each checked against
    // the pack.
    if (pack.size() >= 4) {
        const uint32_t count = get32(pack, 0);
        for (uint32_t i = 0; i < count && i < 8; ++i) {
            if (pack.size() < 8ull * i + 12) break;
            Slice s{get32(pack, 4 + 8ull * i), get32(pack, 8 + 8ull * i)};
            if (s.offset + s.size > pack.size()) return {};
            slices.push_back(s);
        }
    }
    // Slice 0 is the 16-colour palette. Slice 2 holds 192 bytes of tiles: six 8 x 8 tiles of 32
    // bytes, laid out 3 across and 2 down.
    if (slices.size() < 3 || slices[0].size < 32 || slices[2].size < 192) return {};
    const uint8_t* palette = &pack[slices[0].offset];
    const uint8_t* tiles = &pack[slices[2].offset];
    std::vector<uint8_t> out(kMarkerW * kMarkerH * 4);
    for (int y = 0; y < kMarkerH; ++y)
        for (int x = 0; x < kMarkerW; ++x) {
            // The crop starts at tile column 4. For example, x = 10, y = 9 gives X = 14, tile 1 +
            // 3 = 4, byte 4 * 32 + 1 * 4 + 3 = 135, low nibble. The furthest read is byte 191.
            unsigned X = unsigned(x) + 4;
            unsigned tile = X / 8 + unsigned(y / 8) * 3;
            uint8_t b = tiles[tile * 32 + unsigned(y % 8) * 4 + (X % 8) / 2];
            put_colour(&out[(size_t(y) * kMarkerW + x) * 4], palette, X % 2 ? b >> 4 : b & 15);
        }
    return out;
}

void load_icons() {
    if (g_icons.tried) return;
    // Set before any work, so a missing or broken pak is not opened again on later calls.
    g_icons.tried = true;
    kiln::RomImage rom;
    if (!rom.open(paths().base + "tkvp.pak")) return;
    std::vector<uint8_t> index;
    for (const kiln::NitroFile& f : kiln::nitro_files(rom)) {
        if (f.path == "data_vk/pic3d/ih.pkh") index = file_bytes(rom, f);
        else if (f.path == "data_vk/pic3d/ih.pkb") g_icons.blob = file_bytes(rom, f);
        else if (f.path == "data_vk/pic2d/menu/MMSlot.SPF_") g_icons.marker_pixels = marker_pixels(file_bytes(rom, f));
    }
    if (index.size() < 48 || std::memcmp(index.data(), "PackNum", 7) != 0 || g_icons.blob.empty()) {
        kiln::log_printf("[launcher] no team icons: ih.pkh/ih.pkb not found in tkvp.pak\n");
        // The marker pixels are kept, so the marker can still show. The index stays empty, so
        // team_icon returns null for every id.
        g_icons.blob.clear();
        return;
    }
    // The entry count is at bytes 22-23 and the stride at 28, followed by 8-byte entries (id,
    // size) from byte 48. Entry i starts at i * stride in the blob. Entries whose id does not fit
    // 16 bits or whose range leaves the blob are dropped, and a repeated id keeps the later entry.
    const unsigned count = index[22] | index[23] << 8;
    g_icons.stride = get32(index, 28);
    for (unsigned i = 0; i < count && 48 + 8ull * i + 8 <= index.size(); ++i) {
        const uint32_t id = get32(index, 48 + 8ull * i), size = get32(index, 52 + 8ull * i);
        const uint64_t offset = uint64_t(i) * g_icons.stride;
        if (id <= 0xFFFF && offset + size <= g_icons.blob.size()) g_icons.index[uint16_t(id)] = {offset, size};
    }
}

SDL_Texture* team_icon(SDL_Renderer* renderer, uint16_t id) {
    auto known = g_icons.textures.find(id);
    if (known != g_icons.textures.end()) return known->second;
    SDL_Texture*& slot = g_icons.textures[id];  // null until made: a failure is never retried
    auto it = g_icons.index.find(id);
    if (it == g_icons.index.end()) return nullptr;
    // Without a renderer make_texture returns null, and that null stays cached for the id too.
    std::vector<uint8_t> pixels = icon_pixels(lz10(g_icons.blob.data() + it->second.offset, it->second.size));
    if (pixels.empty()) return nullptr;
    slot = make_texture(renderer, pixels, kIconW, kIconH);
    return slot;
}

// The pixels are cleared after the first attempt, so a first call that fails or has no renderer
// leaves the marker null for good.
SDL_Texture* team_marker(SDL_Renderer* renderer) {
    if (!g_icons.marker_pixels.empty()) {
        g_icons.marker = make_texture(renderer, g_icons.marker_pixels, kMarkerW, kMarkerH);
        g_icons.marker_pixels.clear();
    }
    return g_icons.marker;
}

}  // namespace launcher
