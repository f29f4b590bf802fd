// The .zip side of ModPackage: the central directory is walked in place in the mapped file.
#include <string>

#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/mod_package.h"

namespace kiln {
namespace {

// Signatures of the end-of-central-directory record, a central directory entry and a local file
// header.
constexpr uint32_t kEndRecord = 0x06054B50;
constexpr uint32_t kCentralRecord = 0x02014B50;
constexpr uint32_t kLocalHeader = 0x04034B50;
// The Unix file type in the high half of a member's external attributes.
constexpr uint32_t kFileType = 0170000;
constexpr uint32_t kSymbolicLink = 0120000;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether len bytes at off lie within a region of the given size.
bool fits(uint64_t off, uint64_t len, uint64_t size) { return off <= size && len <= size - off; }

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// When every member sits in one top folder and mod.ini is not at the root, that folder is the root.
void strip_top_folder(std::vector<ModPackage::Entry>& entries) {
    if (entries.empty()) return;
    std::string top;
    // For example, MyMod/mod.ini and MyMod/data/a.bin become mod.ini and data/a.bin. A root-level
    // mod.ini, or any name without a slash, leaves every name as it is.
    for (const auto& e : entries) {
        if (lower_ascii(e.name) == "mod.ini") return;
        size_t slash = e.name.find('/');
        if (slash == std::string::npos) return;
        // The first entry decides the folder, slash included, and every later name must start with
        // it.
        if (&e == &entries.front())
            top = e.name.substr(0, slash + 1);
        else if (e.name.compare(0, slash + 1, top) != 0)
            return;
    }
    for (auto& e : entries) e.name.erase(0, top.size());
}

}  // namespace

// Any earlier mapping is released first. After a failure past the mapping step, the new mapping
// stays in data and size with entries empty, until the next open_zip call releases it.
bool ModPackage::open_zip(const std::string& path, std::string& error) {
    entries.clear();
    unmap_file(data, size);
    data = nullptr;
    size = 0;
    data = map_file(path, size);
    if (!data) {
        size = 0;
        error = tr("could not open the file", "não foi possível abrir o arquivo");
        return false;
    }
    const std::string not_zip = tr("not a valid .zip", "não é um .zip válido");
    if (size < 22) {
        error = not_zip;
        return false;
    }
    uint64_t end_record = UINT64_MAX;
    // The end record is 22 bytes plus a comment of at most 65535, so only start positions within
    // the last 65557 bytes are tried, from the end backwards, and the match nearest the end wins.
    for (uint64_t back = 0; back < 65536 && back <= size - 22; back++) {
        uint64_t at = size - 22 - back;
        if (le32(data + at) == kEndRecord) {
            end_record = at;
            break;
        }
    }
    if (end_record == UINT64_MAX) {
        error = not_zip;
        return false;
    }
    const uint8_t* eocd = data + end_record;
    uint32_t count = le16(eocd + 10);
    uint64_t dir_size = le32(eocd + 12);
    uint64_t dir_offset = le32(eocd + 16);
    // 0xFFFF and 0xFFFFFFFF in these fields mark a zip64 archive, whose real values are stored
    // elsewhere; the directory must also lie inside the file.
    if (count == 0xFFFF || dir_offset == 0xFFFFFFFF || !fits(dir_offset, dir_size, size)) {
        error = tr("unsupported .zip format (zip64) or damaged file",
                   "formato de .zip não suportado (zip64) ou arquivo danificado");
        return false;
    }

    std::vector<Entry> found;
    const uint64_t dir_end = dir_offset + dir_size;
    uint64_t p = dir_offset;
    // Each entry is a 46-byte fixed part followed by name, extra field and comment. The name is
    // bounds-checked before it is copied, and the next entry's check catches a position pushed
    // past dir_end by the extra field or comment.
    for (uint32_t i = 0; i < count; i++) {
        if (!fits(p, 46, dir_end) || le32(data + p) != kCentralRecord ||
            !fits(p + 46, le16(data + p + 28), dir_end)) {
            error = tr("the .zip is damaged", "o .zip está danificado");
            return false;
        }
        const uint8_t* rec = data + p;
        uint16_t flags = le16(rec + 8), method = le16(rec + 10);
        // The high 16 bits of the external attributes hold the Unix mode for archives made on
        // Unix.
        uint32_t unix_mode = le32(rec + 38) >> 16;
        uint32_t crc = le32(rec + 16);
        uint64_t packed = le32(rec + 20), unpacked = le32(rec + 24);
        uint16_t name_len = le16(rec + 28), extra_len = le16(rec + 30), comment_len = le16(rec + 32);
        uint64_t local = le32(rec + 42);
        std::string name(reinterpret_cast<const char*>(rec + 46), name_len);
        for (char& c : name)
            if (c == '\\') c = '/';
        p += 46 + uint64_t(name_len) + extra_len + comment_len;
        // Directory entries are skipped only after p has moved past them.
        if (name.empty() || name.back() == '/') continue;

        // Bit 0 of the general-purpose flags marks an encrypted member.
        if (flags & 1) {
            error = tr("the .zip has a password (", "o .zip tem senha (") + name + ")";
            return false;
        }
        // A member stored as a symbolic link holds the link's target text, not a file.
        if ((unix_mode & kFileType) == kSymbolicLink) {
            error = tr("the .zip holds a symbolic link (", "o .zip contém um link simbólico (") + name + ")";
            return false;
        }
        uint64_t start = 0;
        bool local_ok = fits(local, 30, size) && le32(data + local) == kLocalHeader;
        if (local_ok) {
            // Data starts after the local header's own name and extra lengths, which can differ
            // from the central ones.
            start = local + 30 + le16(data + local + 26) + le16(data + local + 28);
            local_ok = fits(start, packed, size);
        }
        if (!local_ok) {
            error = tr("the .zip is damaged (", "o .zip está danificado (") + name + ")";
            return false;
        }
        Entry e;
        e.name = std::move(name);
        e.size = unpacked;
        // The CRC also serves as the entry's stamp.
        e.stamp = crc;
        e.offset = start;
        e.packed = packed;
        e.method = method;
        e.crc = crc;
        found.push_back(std::move(e));
    }
    strip_top_folder(found);
    // Names are checked after the top folder is stripped, and one bad name rejects the whole
    // archive with entries left empty.
    for (const Entry& e : found)
        if (!member_name_safe(e.name)) {
            error = unsafe_name_error(e.name);
            return false;
        }
    entries = std::move(found);
    return true;
}

}  // namespace kiln
