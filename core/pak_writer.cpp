// tkvp.pak: the header area (magic, version, game code, dump digest and size, range table),
// then each stored range of the dump padded to 4096 bytes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "kiln/dump.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/small_file.h"

namespace kiln {
namespace {

constexpr uint64_t kPage = 4096;
constexpr uint64_t kPiece = 8u << 20;
constexpr uint8_t kZeros[kPage] = {};

uint64_t round_up(uint64_t n) { return (n + kPage - 1) / kPage * kPage; }

// A header field of the dump; absent (0) when the dump is too short to hold it.
uint32_t field(const uint8_t* dump, uint64_t size, uint64_t offset) {
    if (offset + 4 > size) return 0;
    return uint32_t(dump[offset]) | uint32_t(dump[offset + 1]) << 8 | uint32_t(dump[offset + 2]) << 16 |
           uint32_t(dump[offset + 3]) << 24;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string write_failed(const std::string& pak) {
    return tr("Could not write ", "Não foi possível gravar ") + pak +
           tr(" (is the disk full?).", " (o disco está cheio?).");
}

// Writes the header area and the ranges to pak + ".tmp"; replace_pak puts it in place.
bool write_pak(const uint8_t* dump, uint64_t size, const std::string& sha1, const std::vector<PakRange>& ranges,
               const std::string& pak, std::string& error, const std::function<void(double)>& progress) {
    std::vector<uint8_t> header(pak_header_size(ranges.size()), 0);
    std::memcpy(header.data(), "KILNPAK", 8);
    put32(&header[8], 1);
    if (size >= 0x10) std::memcpy(&header[12], dump + 0x0C, 4);
    for (size_t i = 0; i < 20 && 2 * i + 1 < sha1.size(); ++i)
        header[16 + i] = uint8_t(hex_digit(sha1[2 * i]) << 4 | hex_digit(sha1[2 * i + 1]));
    put64(&header[40], size);
    put32(&header[48], uint32_t(ranges.size()));
    uint64_t total = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        uint8_t* entry = &header[56 + 24 * i];
        put64(entry, ranges[i].rom_offset);
        put64(entry + 8, ranges[i].length);
        put64(entry + 16, ranges[i].file_offset);
        total += ranges[i].length;
    }

    const std::string tmp = pak + ".tmp";
    const std::filesystem::path tmp_path = fs_path(tmp);
    FILE* file = open_file(tmp_path, "wb");
    if (!file) {
        error = tr("Could not create ", "Não foi possível criar ") + utf8_string(tmp_path) +
                tr(". Put the game in a folder you can write to.",
                   ". Coloque o jogo numa pasta em que dê para gravar.");
        return false;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    uint64_t written = 0;
    for (size_t i = 0; ok && i < ranges.size(); ++i) {
        const PakRange& r = ranges[i];
        for (uint64_t done = 0; ok && done < r.length;) {
            uint64_t n = std::min(kPiece, r.length - done);
            ok = std::fwrite(dump + r.rom_offset + done, 1, n, file) == n;
            done += n;
            written += n;
            if (ok) progress(0.5 + 0.5 * double(written) / double(total));
        }
        uint64_t pad = round_up(r.length) - r.length;
        if (ok && pad) ok = std::fwrite(kZeros, 1, pad, file) == pad;
    }
    bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (!ok || !closed) {
        std::filesystem::remove(tmp_path, ec);
        error = write_failed(pak);
        return false;
    }
    return true;
}

// Windows cannot replace a file that is still mapped, so the caller unmaps the dump first
// (it may be the old pak itself); the game running maps it too.
bool replace_pak(const std::string& pak, std::string& error) {
    const std::filesystem::path tmp_path = fs_path(pak + ".tmp"), pak_path = fs_path(pak);
    std::error_code ec, ignored;
    rename_path(tmp_path, pak_path, ec);
    if (!ec) return true;
    std::filesystem::remove(tmp_path, ignored);
    if (file_in_use(pak_path, ec))
        error = tr("Could not replace ", "Não foi possível substituir ") + pak +
                tr(": another program is using it. Close the game and try again.",
                   ": outro programa está usando o arquivo. Feche o jogo e tente de novo.");
    else
        error = tr("Could not replace ", "Não foi possível substituir ") + pak + " (" + error_text(ec) + ").";
    return false;
}

}  // namespace

uint64_t pak_header_size(uint64_t n) { return round_up(56 + 24 * n); }

std::vector<PakRange> pak_ranges(const uint8_t* dump, uint64_t size) {
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    pairs.push_back({0, 0x4000});
    // ARM9, ARM7, file name table, allocation table, ARM9 and ARM7 overlay tables: offset, size.
    constexpr uint64_t kAreas[][2] = {{0x20, 0x2C}, {0x30, 0x3C}, {0x40, 0x44},
                                      {0x48, 0x4C}, {0x50, 0x54}, {0x58, 0x5C}};
    for (const auto& area : kAreas) {
        uint64_t offset = field(dump, size, area[0]), length = field(dump, size, area[1]);
        if (length) pairs.push_back({offset, offset + length});
    }
    if (uint64_t icon = field(dump, size, 0x68)) pairs.push_back({icon, icon + 0x1240});
    const uint64_t fat = field(dump, size, 0x48), fat_size = field(dump, size, 0x4C);
    for (uint64_t i = 0; 8 * (i + 1) <= fat_size && fat + 8 * (i + 1) <= size; ++i) {
        uint64_t start = field(dump, size, fat + 8 * i), end = field(dump, size, fat + 8 * i + 4);
        if (start < end) pairs.push_back({start, end});
    }
    std::sort(pairs.begin(), pairs.end());

    std::vector<PakRange> ranges;
    uint64_t last_end = 0;
    for (auto [start, end] : pairs) {
        end = std::min(end, size);
        if (start >= end) continue;
        if (ranges.empty() || start > last_end + kPage) {
            ranges.push_back({start, 0, 0});
            last_end = end;
        } else {
            last_end = std::max(last_end, end);
        }
        ranges.back().length = last_end - ranges.back().rom_offset;
    }
    uint64_t at = pak_header_size(ranges.size());
    for (PakRange& r : ranges) {
        r.file_offset = at;
        at += round_up(r.length);
    }
    return ranges;
}

bool pak_create(const std::string& dump, const std::string& pak, std::string& error,
                const std::function<void(double)>& progress) {
    if (special_file(dump)) {
        error = not_a_file_error(dump);
        return false;
    }
    uint64_t size = 0;
    const uint8_t* data = map_file(dump, size);
    if (!data) {
        error = tr("Could not read ", "Não foi possível ler ") + dump + ".";
        return false;
    }
    log_printf("[setup] checking %s (%llu bytes)\n", dump.c_str(), static_cast<unsigned long long>(size));
    // Hashing maps the file a second time; both views are shared pages of the same file.
    std::string sha1 = sha1_file(dump, [&progress](double f) { progress(0.5 * f); });
    if (sha1.empty() || !map_intact(data)) {
        unmap_file(data, size);
        error = changed_error(dump);
        return false;
    }
    const KnownDump* row = find_dump(sha1);
    log_printf("[setup] SHA-1 %s: %s\n", sha1.c_str(), row ? row->label : "unknown dump");
    error = dump_problem(sha1);
    if (!error.empty()) {
        unmap_file(data, size);
        return false;
    }
    bool ok = write_pak(data, size, sha1, pak_ranges(data, size), pak, error, progress);
    if (ok && !map_intact(data)) {  // what was written holds zeros for what the dump lost
        ok = false;
        error = changed_error(dump);
        std::error_code ignored;
        std::filesystem::remove(fs_path(pak + ".tmp"), ignored);
    }
    unmap_file(data, size);
    ok = ok && replace_pak(pak, error);
    if (ok) log_printf("[setup] wrote %s\n", pak.c_str());
    return ok;
}

}  // namespace kiln
