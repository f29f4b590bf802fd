/*
 * Applies BPS patches held in memory. bps_header checks the "BPS1" magic, reads the source size,
 * the target size and the metadata length as variable-length numbers, and skips the metadata.
 * bps_apply then checks the patch CRC, the source size and the source CRC before run_actions
 * builds the target, which must match the target size and its CRC. The 12-byte footer holds the
 * source, target and patch CRCs in that order. Every read stops at the start of the footer.
 */
#include "kiln/bps.h"

#include "kiln/crc32.h"
#include "kiln/language.h"

namespace kiln {
namespace {

constexpr uint64_t kFooter = 12;
constexpr uint64_t kMaxTarget = 0x10000000;  // 256 MiB: the whole result is held in memory

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One variable-length number, read no further than `end`; at most 8 bytes.
bool number(const std::vector<uint8_t>& patch, uint64_t& pos, uint64_t end, uint64_t& value) {
    value = 0;
    uint64_t shift = 1;
    for (int i = 0; i < 8; i++) {
        if (pos >= end) return false;
        uint8_t b = patch[pos++];
        value += (b & 0x7F) * shift;
        if (b & 0x80) return true;
        shift <<= 7;
        value += shift;
    }
    return false;
}

bool bps_header(const std::vector<uint8_t>& patch, uint64_t& pos, uint64_t& source_size, uint64_t& target_size) {
    // 4 magic bytes, three one-byte numbers and the 12-byte footer make 19 bytes, the smallest
    // patch accepted.
    if (patch.size() <= 18) return false;
    if (patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' || patch[3] != '1') return false;
    uint64_t end = patch.size() - kFooter;
    uint64_t meta = 0;
    pos = 4;
    if (!number(patch, pos, end, source_size) || !number(patch, pos, end, target_size) ||
        !number(patch, pos, end, meta))
        return false;
    // The metadata must fit before the footer. Only its length is used; its content is skipped.
    if (meta > end - pos) return false;
    pos += meta;
    return true;
}

// Runs the actions; false when one of them is refused or they do not end at the footer.
bool run_actions(const std::vector<uint8_t>& patch, uint64_t pos, const uint8_t* source, uint64_t source_size,
                 uint64_t target_size, std::vector<uint8_t>& target) {
    // Each action word packs a length and a kind: n = 9 gives length (9>>2)+1 = 3 and kind 9&3 =
    // 1, a TargetRead. No action may take the target past target_size.
    const uint64_t end = patch.size() - kFooter;
    uint64_t source_offset = 0, target_offset = 0;
    while (pos < end) {
        uint64_t n;
        if (!number(patch, pos, end, n)) return false;
        uint64_t length = (n >> 2) + 1;
        uint64_t produced = target.size();
        if (length > target_size - produced) return false;
        switch (n & 3) {
        // SourceRead copies from the same offset in the source as the target has reached, so it
        // needs no offset of its own.
        case 0:  // SourceRead
            if (produced > source_size || length > source_size - produced) return false;
            target.insert(target.end(), source + produced, source + produced + length);
            break;
        case 1:  // TargetRead
            if (length > end - pos) return false;
            target.insert(target.end(), patch.begin() + long(pos), patch.begin() + long(pos + length));
            pos += length;
            break;
        case 2: {  // SourceCopy
            uint64_t m;
            if (!number(patch, pos, end, m)) return false;
            // The low bit of m is the sign: m = 5 moves back 2 and m = 4 moves forward 2. Moving
            // back past zero wraps the unsigned offset to a huge value, which the range check
            // below refuses.
            source_offset += (m & 1) ? 0 - (m >> 1) : (m >> 1);
            if (source_offset > source_size || length > source_size - source_offset) return false;
            target.insert(target.end(), source + source_offset, source + source_offset + length);
            source_offset += length;
            break;
        }
        default: {  // TargetCopy, byte by byte so that overlapping copies repeat
            uint64_t m;
            if (!number(patch, pos, end, m)) return false;
            target_offset += (m & 1) ? 0 - (m >> 1) : (m >> 1);
            // The copy must start inside bytes already produced. Later bytes of an overlapping
            // copy are read after they are appended, so a short run repeats.
            if (target_offset >= produced) return false;
            for (uint64_t i = 0; i < length; i++) target.push_back(target[target_offset + i]);
            target_offset += length;
            break;
        }
        }
    }
    // Actions must use up exactly the bytes before the footer; trailing or overrun bytes fail.
    return pos == end;
}

}  // namespace

// Reads only the header; no CRC is checked, so sizes can come from a damaged patch.
bool bps_sizes(const std::vector<uint8_t>& patch, uint64_t& source_size, uint64_t& target_size) {
    uint64_t pos, s, t;
    if (!bps_header(patch, pos, s, t)) return false;
    source_size = s;
    target_size = t;
    return true;
}

bool bps_apply(const std::vector<uint8_t>& patch, const uint8_t* source, uint64_t source_size,
               std::vector<uint8_t>& target, std::string& error) {
    target.clear();
    uint64_t pos = 0, want_source = 0, target_size = 0;
    // The target size is capped before the reserve below, so the header cannot make it allocate
    // without limit.
    if (!bps_header(patch, pos, want_source, target_size) || target_size > kMaxTarget) {
        error = tr("not a valid BPS patch", "não é um patch BPS válido");
        return false;
    }
    const uint8_t* footer = patch.data() + patch.size() - kFooter;
    // The patch CRC covers every byte except its own last four.
    if (crc32(patch.data(), patch.size() - 4) != le32(footer + 8)) {
        error = tr("the patch is damaged (CRC)", "o patch está danificado (CRC)");
        return false;
    }
    if (source_size != want_source || crc32(source, source_size) != le32(footer)) {
        error = tr("the patch is for another version of that file (the original does not match)",
                   "o patch é para outra versão desse arquivo (o original não confere)");
        return false;
    }
    target.reserve(size_t(target_size));
    if (!run_actions(patch, pos, source, source_size, target_size, target) || target.size() != target_size ||
        crc32(target.data(), target.size()) != le32(footer + 4)) {
        error = tr("the patch is damaged", "o patch está danificado");
        return false;
    }
    return true;
}

}  // namespace kiln
