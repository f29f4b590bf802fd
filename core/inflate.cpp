/*
 * Decodes a raw DEFLATE stream and appends it to a byte vector or a string. inflate_into wraps the
 * input in an Inflater, reads each block header, and hands the block to stored, to codes with the
 * shared fixed tables, or to dynamic, until a block carries the last-block bit. Truncated input,
 * malformed data or passing the limit throws Fail, which only inflate_into catches, returning
 * false. Output goes into out sized ahead to its capacity, with written as the true length, and
 * out is trimmed to written on every exit.
 */
#include "kiln/inflate.h"

#include <algorithm>
#include <cstring>

namespace kiln {
namespace {

// Thrown for truncated or malformed input and for output past the limit.
struct Fail {};

// Length symbols 257 to 285 index these tables after subtracting 257: symbol 265 is index 8, base
// 11 with 1 extra bit, so lengths 11 or 12.
constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbol 4 is base 5 with 1 extra bit, so distances 5 or 6.
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block header lists the code-length code's lengths.
constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Codes up to this length are also looked up in one step; longer ones take the canonical walk.
constexpr int kFastBits = 10;

// count is indexed by lengths 0 to 15; symbol[320] holds up to 288 literal/length symbols.
struct Huffman {
    uint16_t count[16];   // symbols per code length
    uint16_t symbol[320]; // symbols by code length, then value
    // Indexed by the next kFastBits input bits: symbol << 4 | code length, 0 when not a short code.
    uint16_t fast[1 << kFastBits];
};

// Canonical code from lengths: 0 complete (or empty), negative over-subscribed, positive incomplete.
int build(Huffman& h, const uint8_t* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    std::memset(h.fast, 0, sizeof h.fast);
    for (int i = 0; i < n; i++) h.count[lengths[i]]++;
    // All lengths zero gives an empty code: build reports it complete, and any decode with it then
    // throws in decode_slow.
    if (h.count[0] == n) return 0;
    // left is the number of unused codes at the current length, doubling at each step. Lengths
    // {1,1} leave 0 (complete); a lone {1} leaves 1 at length 1, growing to 2^14 by length 15
    // (incomplete).
    int left = 1;
    for (int len = 1; len < 16; len++) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return left;
    }
    uint16_t offs[16];
    // offs[len] is where that length's symbols start in symbol; filling in value order gives the
    // canonical ordering.
    offs[1] = 0;
    for (int len = 1; len < 15; len++) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
    for (int i = 0; i < n; i++)
        if (lengths[i]) h.symbol[offs[lengths[i]]++] = uint16_t(i);

    // code steps through canonical codes in order. A code of length len fills every (1 << len)-th
    // slot, because the bits above it belong to what follows: a 3-bit code fills 128 of 1024
    // slots. Entries are never 0 since len is at least 1.
    unsigned code = 0;
    int index = 0;
    for (int len = 1; len <= kFastBits; len++, code <<= 1) {
        for (int k = 0; k < h.count[len]; k++, code++, index++) {
            // Codes arrive most-significant bit first, so the table is indexed by the reversed code.
            unsigned rev = 0;
            for (int b = 0; b < len; b++) rev |= ((code >> b) & 1u) << (len - 1 - b);
            uint16_t entry = uint16_t(h.symbol[index] << 4 | len);
            for (unsigned j = rev; j < (1u << kFastBits); j += 1u << len) h.fast[j] = entry;
        }
    }
    return left;
}

// The fixed codes: literal lengths of 8, 9, 7 and 8 bits by range, and 30 distance codes of 5 bits
// (an incomplete code, which build allows).
struct FixedCodes {
    Huffman lit, dist;
    FixedCodes() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        build(lit, lengths, 288);
        std::fill(lengths, lengths + 30, 5);
        build(dist, lengths, 30);
    }
};

// Built on first use and shared by every call afterwards.
const FixedCodes& fixed_codes() {
    static const FixedCodes codes;
    return codes;
}

// Out is a byte vector or a string (a text decoded for a parser needs no second copy).
template <class Out>
struct Inflater {
    const uint8_t* in;
    uint64_t size;
    uint64_t pos = 0;
    uint64_t bitbuf = 0;
    int bitcnt = 0;
    Out& out;
    uint64_t written;   // bytes of out in use; out itself is kept sized to its capacity while decoding
    uint64_t limit_end; // out may not grow past this

    void refill() {
        // Bits arrive least significant first. Stopping above 56 keeps bitcnt at most 64 after the
        // last byte added.
        while (bitcnt <= 56 && pos < size) {
            bitbuf |= uint64_t(in[pos++]) << bitcnt;
            bitcnt += 8;
        }
    }

    // n is at most 13 here; bits(0) returns 0 and consumes nothing.
    uint32_t bits(int n) {
        if (bitcnt < n) {
            refill();
            if (bitcnt < n) throw Fail{};
        }
        uint32_t v = uint32_t(bitbuf & ((uint64_t(1) << n) - 1));
        bitbuf >>= n;
        bitcnt -= n;
        return v;
    }

    // Reads one bit at a time. first is the first code of the current length and index is that
    // length's start in symbol.
    int decode_slow(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; len++) {
            code |= int(bits(1));
            int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw Fail{};
    }

    int decode(const Huffman& h) {
        // When fewer than kFastBits bits remain near the end of the input, the slow path still
        // decodes a short final code.
        if (bitcnt < kFastBits) refill();
        if (bitcnt >= kFastBits) {
            uint16_t entry = h.fast[bitbuf & ((1u << kFastBits) - 1)];
            if (entry) {
                int len = entry & 15;
                bitbuf >>= len;
                bitcnt -= len;
                return entry >> 4;
            }
        }
        return decode_slow(h);
    }

    // Makes room for n more bytes within the limit.
    uint8_t* room(uint64_t n) {
        if (out.size() - written >= n) return bytes() + written;
        if (n > limit_end - written) throw Fail{};
        // Grows at least by doubling and to at least 64 KiB, capped by limit_end: with size 65536,
        // written 70000 and n 1, want is 131072.
        uint64_t want = std::max<uint64_t>({uint64_t(out.size()) * 2, written + n, 1u << 16});
        want = std::min<uint64_t>({want, limit_end, uint64_t(out.max_size())});
        if (want < written + n) throw Fail{};
        out.reserve(size_t(want));
        out.resize(size_t(want));
        return bytes() + written;
    }

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(out.data()); }

    void stored() {
        // Back to the byte boundary: whole bytes already in the bit buffer go back to the input.
        int drop = bitcnt & 7;
        bitcnt -= drop;
        pos -= uint64_t(bitcnt / 8);
        bitbuf = 0;
        bitcnt = 0;
        if (size - pos < 4) throw Fail{};
        unsigned len = in[pos] | unsigned(in[pos + 1]) << 8;
        unsigned nlen = in[pos + 2] | unsigned(in[pos + 3]) << 8;
        pos += 4;
        // NLEN must be the one's complement of LEN.
        if (len != (~nlen & 0xFFFFu)) throw Fail{};
        if (size - pos < len) throw Fail{};
        if (len) std::memcpy(room(len), in + pos, len);
        written += len;
        pos += len;
    }

    void codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            int sym = decode(lit);
            if (sym < 256) {
                *room(1) = uint8_t(sym);
                written++;
                continue;
            }
            if (sym == 256) return;
            sym -= 257;
            if (sym >= 29) throw Fail{};
            unsigned len = kLenBase[sym] + bits(kLenExtra[sym]);
            int dsym = decode(dist);
            if (dsym >= 30) throw Fail{};
            uint64_t d = kDistBase[dsym] + bits(kDistExtra[dsym]);
            // written includes bytes out held before the call, so a back-reference may reach into
            // them.
            if (d > written) throw Fail{};
            // room may reallocate, so src is computed only after it.
            uint8_t* dst = room(len);
            const uint8_t* src = dst - d;
            if (d >= len) {
                std::memcpy(dst, src, len);
            } else if (d == 1) {
                std::memset(dst, *src, len);
            } else {
                // Overlapping: the copy repeats the last d bytes.
                unsigned i = 0;
                // With d of at least 8, each 8-byte chunk reads bytes already written. With d 3
                // and len 7, the byte loop repeats the last three bytes.
                if (d >= 8)
                    for (; i + 8 <= len; i += 8) std::memcpy(dst + i, src + i, 8);
                for (; i < len; i++) dst[i] = src[i];
            }
            written += len;
        }
    }

    void dynamic() {
        // The header fields HLIT, HDIST and HCLEN, each stored minus its minimum.
        int nlen = int(bits(5)) + 257;
        int ndist = int(bits(5)) + 1;
        int ncode = int(bits(4)) + 4;
        if (nlen > 286 || ndist > 30) throw Fail{};
        // Holds up to 286 + 30 lengths; repeats may run from literal lengths into distance
        // lengths.
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; i++) lengths[kOrder[i]] = uint8_t(bits(3));
        Huffman lencode;
        // The code-length code must be complete or empty (an empty one fails at the first decode).
        if (build(lencode, lengths, 19) != 0) throw Fail{};

        int index = 0;
        while (index < nlen + ndist) {
            int sym = decode(lencode);
            if (sym < 16) {
                lengths[index++] = uint8_t(sym);
                continue;
            }
            uint8_t len = 0;
            int rep;
            if (sym == 16) {
                // Symbol 16 repeats the previous length, so it cannot come first.
                if (index == 0) throw Fail{};
                len = lengths[index - 1];
                rep = 3 + int(bits(2));
            } else if (sym == 17) {
                rep = 3 + int(bits(3));
            } else {
                rep = 11 + int(bits(7));
            }
            if (index + rep > nlen + ndist) throw Fail{};
            while (rep--) lengths[index++] = len;
        }
        // End-of-block (256) must have a code, or the block could never end.
        if (lengths[256] == 0) throw Fail{};

        Huffman lit, dist;
        int left = build(lit, lengths, nlen);
        // An incomplete code is accepted only when exactly one symbol has a length.
        if (left < 0 || (left > 0 && nlen - lit.count[0] != 1)) throw Fail{};
        left = build(dist, lengths + nlen, ndist);
        if (left < 0 || (left > 0 && ndist - dist.count[0] != 1)) throw Fail{};
        codes(lit, dist);
    }
};

template <class Out>
bool inflate_into(const uint8_t* data, uint64_t size, Out& out, uint64_t limit) {
    // A null pointer reads as empty input, so decoding fails at the first header bit.
    if (!data) size = 0;
    uint64_t start = out.size();
    // The limit counts from out's current size, saturating when start + limit would overflow.
    uint64_t limit_end = limit > UINT64_MAX - start ? UINT64_MAX : start + limit;
    out.resize(std::min<uint64_t>(out.capacity(), limit_end));
    Inflater<Out> s{data, size, 0, 0, 0, out, start, limit_end};
    // Whatever happens, out ends up holding exactly the bytes written.
    struct Trim {
        Inflater<Out>& s;
        ~Trim() { s.out.resize(size_t(s.written)); }
    } trim{s};
    try {
        uint32_t last;
        do {
            // One bit for the last block, then two bits for the block type; type 3 is reserved.
            last = s.bits(1);
            switch (s.bits(2)) {
            case 0: s.stored(); break;
            case 1: s.codes(fixed_codes().lit, fixed_codes().dist); break;
            case 2: s.dynamic(); break;
            default: throw Fail{};
            }
        } while (!last);
    } catch (const Fail&) {
        return false;
    }
    return true;
}

}  // namespace

bool inflate(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out, uint64_t limit) {
    return inflate_into(data, size, out, limit);
}

bool inflate(const uint8_t* data, uint64_t size, std::string& out, uint64_t limit) {
    return inflate_into(data, size, out, limit);
}

}  // namespace kiln
