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
#include "kiln/hash.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/small_file.h"
#include "platform.h"
#include "read_pass.h"

namespace kiln {
namespace {

constexpr uint64_t kPage = 4096;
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

std::string read_failed(const std::string& dump) { return tr("Could not read ", "Não foi possível ler ") + dump + "."; }

// What the package's layout is made of: the cartridge header and the allocation table, read
// ahead of the one pass that hashes and copies the dump. The pass must find the same bytes there.
struct Basis {
    uint64_t size = 0;              // of the dump
    std::vector<uint8_t> header;    // its first 0x70 bytes, fewer for a shorter file
    uint64_t fat = 0;               // where the table's entries that lie inside the dump start
    std::vector<uint8_t> table;

    uint32_t field(uint64_t offset) const {
        if (offset + 4 > size) return 0;
        const uint8_t* p = offset + 4 <= header.size() ? &header[offset]
                           : offset >= fat && offset - fat + 4 <= table.size() ? &table[offset - fat]
                                                                               : nullptr;
        return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
    }
    // Whether the bytes at `at` agree with what was read here before.
    bool same(uint64_t at, const uint8_t* bytes, size_t n) const {
        return agrees(0, header, at, bytes, n) && agrees(fat, table, at, bytes, n);
    }
    static bool agrees(uint64_t from, const std::vector<uint8_t>& kept, uint64_t at, const uint8_t* bytes, size_t n) {
        const uint64_t begin = std::max(from, at), end = std::min(from + kept.size(), at + n);
        return begin >= end || std::memcmp(&kept[begin - from], bytes + (begin - at), end - begin) == 0;
    }
};

bool read_at(FILE* in, uint64_t offset, std::vector<uint8_t>& out, uint64_t n) {
    out.resize(size_t(n));
    return platform::seek(in, offset) && (n == 0 || std::fread(out.data(), 1, out.size(), in) == out.size());
}

// File ids from 0xF000 on name folders: a cartridge's table holds fewer entries, so a file that
// is no dump at all (its digest is not known yet) never makes a large table be read.
constexpr uint64_t kMostFiles = 0xF000;

bool read_basis(FILE* in, uint64_t size, Basis& basis) {
    basis.size = size;
    if (!read_at(in, 0, basis.header, std::min<uint64_t>(size, 0x70))) return false;
    const uint64_t fat = basis.field(0x48), fat_size = basis.field(0x4C);
    basis.fat = fat;
    const uint64_t entries = fat < size ? std::min(std::min(fat_size, size - fat) / 8, kMostFiles) : 0;
    return read_at(in, fat, basis.table, 8 * entries);
}

std::vector<uint8_t> header_area(const Basis& basis, const std::vector<PakRange>& ranges) {
    std::vector<uint8_t> header(pak_header_size(ranges.size()), 0);
    std::memcpy(header.data(), "KILNPAK", 8);
    put32(&header[8], 1);
    if (basis.size >= 0x10) std::memcpy(&header[12], &basis.header[0x0C], 4);
    put64(&header[40], basis.size);
    put32(&header[48], uint32_t(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) {
        uint8_t* entry = &header[56 + 24 * i];
        put64(entry, ranges[i].rom_offset);
        put64(entry + 8, ranges[i].length);
        put64(entry + 16, ranges[i].file_offset);
    }
    return header;
}

// The digest's 20 bytes, the one field of the header area that is known only after the pass.
std::vector<uint8_t> digest_bytes(const std::string& sha1) {
    std::vector<uint8_t> bytes(20, 0);
    for (size_t i = 0; i < 20 && 2 * i + 1 < sha1.size(); ++i)
        bytes[i] = uint8_t(hex_digit(sha1[2 * i]) << 4 | hex_digit(sha1[2 * i + 1]));
    return bytes;
}

// One reading of the whole dump, hashed while its ranges go to pak + ".tmp" (replace_pak puts it
// in place): what is written is what was hashed, and it is kept only when that digest is the
// accepted one. The header area goes first with its digest left zero and gets it at the end.
// Whether the dump is known decides the message before any failure to write does, as when the
// check came first.
bool write_pak(FILE* in, const Basis& basis, const std::vector<PakRange>& ranges, const std::string& dump,
               const std::string& pak, std::string& error, const std::function<void(double)>& progress) {
    const uint64_t size = basis.size;
    const std::vector<uint8_t> header = header_area(basis, ranges);
    const std::string tmp = pak + ".tmp";
    const std::filesystem::path tmp_path = fs_path(tmp);
    FILE* file = create_new_file(tmp_path);
    bool ok = file && std::fwrite(header.data(), 1, header.size(), file) == header.size();
    bool same = true;
    Sha1 sha;
    size_t next = 0;  // the first range not written whole yet
    // After a short write the dump is still read to the end: its digest decides the message.
    const Pass pass = !platform::seek(in, 0) ? Pass::failed : read_pass(
        in, size,
        [&](uint64_t at, const uint8_t* bytes, size_t n) {
            sha.update(bytes, n);
            same = same && basis.same(at, bytes, n);
            for (; ok && next < ranges.size() && ranges[next].rom_offset < at + n; ++next) {
                const PakRange& r = ranges[next];
                const uint64_t begin = std::max(r.rom_offset, at), end = std::min(r.rom_offset + r.length, at + n);
                ok = std::fwrite(bytes + (begin - at), 1, size_t(end - begin), file) == end - begin;
                if (r.rom_offset + r.length > at + n) break;  // goes on in the next piece
                const uint64_t pad = round_up(r.length) - r.length;
                if (ok && pad) ok = std::fwrite(kZeros, 1, size_t(pad), file) == pad;
            }
        },
        [&](uint64_t done) { progress(double(done) / double(size)); });
    const bool changed = pass == Pass::changed || (pass == Pass::whole && !same);
    if (!changed && pass == Pass::whole) {
        const std::string sha1 = sha.hex();
        const KnownDump* row = find_dump(sha1);
        log_printf("[setup] SHA-1 %s: %s\n", sha1.c_str(), row ? row->label : "unknown dump");
        error = dump_problem(sha1);
        if (error.empty() && ok && next == ranges.size()) {
            const std::vector<uint8_t> digest = digest_bytes(sha1);
            ok = platform::seek(file, 16) && std::fwrite(digest.data(), 1, digest.size(), file) == digest.size();
        }
    }
    const bool closed = file && std::fclose(file) == 0;
    if (changed || pass != Pass::whole || !error.empty() || !ok || !closed || next != ranges.size()) {
        std::error_code ec;
        if (file) std::filesystem::remove(tmp_path, ec);
        if (changed)
            error = changed_error(dump);
        else if (pass == Pass::failed)
            error = read_failed(dump);
        else if (!error.empty()) {
            // the dump is refused: its own message
        } else if (!file)
            error = tr("Could not create ", "Não foi possível criar ") + utf8_string(tmp_path) +
                    tr(". Put the game in a folder you can write to.",
                       ". Coloque o jogo numa pasta em que dê para gravar.");
        else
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

namespace {

template <class Field>
std::vector<PakRange> ranges_from(uint64_t size, const Field& field) {
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    pairs.push_back({0, 0x4000});
    // ARM9, ARM7, file name table, allocation table, ARM9 and ARM7 overlay tables: offset, size.
    constexpr uint64_t kAreas[][2] = {{0x20, 0x2C}, {0x30, 0x3C}, {0x40, 0x44},
                                      {0x48, 0x4C}, {0x50, 0x54}, {0x58, 0x5C}};
    for (const auto& area : kAreas) {
        uint64_t offset = field(area[0]), length = field(area[1]);
        if (length) pairs.push_back({offset, offset + length});
    }
    if (uint64_t icon = field(0x68)) pairs.push_back({icon, icon + 0x1240});
    const uint64_t fat = field(0x48), fat_size = field(0x4C);
    for (uint64_t i = 0; 8 * (i + 1) <= fat_size && fat + 8 * (i + 1) <= size; ++i) {
        uint64_t start = field(fat + 8 * i), end = field(fat + 8 * i + 4);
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

}  // namespace

std::vector<PakRange> pak_ranges(const uint8_t* dump, uint64_t size) {
    return ranges_from(size, [&](uint64_t offset) { return field(dump, size, offset); });
}

bool pak_create(const std::string& dump, const std::string& pak, std::string& error,
                const std::function<void(double)>& progress) {
    if (special_file(dump)) {
        error = not_a_file_error(dump);
        return false;
    }
    // One opening for the check and the copy: a file renamed over the name meanwhile is never
    // read, and where the system allows nobody writes to the dump while it is open.
    FILE* in = nullptr;
    uint64_t size = 0;
    if (platform::open_unshared(fs_path(dump), in, size) != platform::Opened::file || size == 0) {
        if (in) std::fclose(in);
        error = read_failed(dump);
        return false;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);  // straight into the pieces' buffer
    log_printf("[setup] checking %s (%llu bytes)\n", dump.c_str(), static_cast<unsigned long long>(size));
    Basis basis;
    bool ok = read_basis(in, size, basis);
    if (!ok)
        error = std::ferror(in) ? read_failed(dump) : changed_error(dump);
    else
        ok = write_pak(in, basis, ranges_from(size, [&](uint64_t offset) { return basis.field(offset); }), dump, pak,
                       error, progress);
    std::fclose(in);
    ok = ok && replace_pak(pak, error);
    if (ok) log_printf("[setup] wrote %s\n", pak.c_str());
    return ok;
}

}  // namespace kiln
