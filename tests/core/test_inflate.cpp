/*
 * Checks kiln::inflate, a raw DEFLATE decoder, and kiln::crc32 in three ways: hand-built bit
 * streams from the Bits writer that reach single decoder paths, an output-limit test, and data
 * made once per suite by a Python zlib script. InflatePeers::SetUpTestSuite runs that script into
 * one shared temporary folder. The TEST_F cases read its manifest through streams() and compare
 * each result with zlib's own verdict. SetUp skips when python3 is absent and fails when the
 * generator failed, so every peer test depends on the suite setup having run first. The last test
 * strips gzip's framing and inflates the body inside it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kiln/crc32.h"
#include "kiln/inflate.h"
#include "peer_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds DEFLATE bit streams by hand: fields least-significant bit first, Huffman codes
// most-significant bit first.
struct Bits {
    // The finished stream; its last byte may be only partly filled.
    Bytes bytes;
    // Bits already used in the last byte; 0 means the next bit starts a new byte.
    int used = 0;
    // Writes the n low bits of value, least significant first, which is DEFLATE's order for header
    // fields and extra bits; e.g. put(1, 1).put(1, 2) writes BFINAL = 1 and BTYPE = 01, giving the
    // byte 0x03.
    Bits& put(uint32_t value, int n) {
        for (int i = 0; i < n; i++) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << used);
            // Wraps to 0 after the eighth bit so the next put allocates a fresh byte.
            used = (used + 1) & 7;
        }
        return *this;
    }
    // Huffman codes go most significant bit first, so they are fed to put one bit at a time from
    // the top.
    Bits& code(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; i--) put((value >> i) & 1, 1);
        return *this;
    }
    // Fixed-code helpers.
    Bits& literal(uint8_t c) { return c < 144 ? code(0x30 + c, 8) : code(0x190 + c - 144, 9); }
    // In the fixed code, symbols 256–279 are the 7-bit codes 0–23 and 280–287 are 8-bit codes from
    // 0xC0; e.g. 264 becomes the 7-bit code 8.
    Bits& length_symbol(int sym) { return sym < 280 ? code(uint32_t(sym - 256), 7) : code(uint32_t(0xC0 + sym - 280), 8); }
};

// The default limit leaves the output uncapped.
bool inflate_bytes(const Bytes& in, Bytes& out, uint64_t limit = UINT64_MAX) {
    return kiln::inflate(in.data(), in.size(), out, limit);
}

TEST(Inflate, HandMadeStreams) {
    struct Case {
        const char* what;
        Bytes stream;
        // Pre-filled output lets a match reach back into bytes that existed before this call.
        Bytes before;  // already in out
        bool ok;
        std::string want;  // out afterwards, when ok
    };
    // A dynamic block whose literal/length code has the single symbol 256 and whose distance
    // code has two one-bit codes; code-length code: 18 -> "0", 0 -> "10", 1 -> "11".
    Bits single;
    // BFINAL 1, BTYPE 2 (dynamic), HLIT 0 (257 literal/length lengths), HDIST 1 (2 distance
    // lengths), HCLEN 14 (18 code-length lengths).
    single.put(1, 1).put(2, 2).put(0, 5).put(1, 5).put(14, 4);
    // Listed in DEFLATE's transmission order 16, 17, 18, 0, 8, …, 1, so index 2 gives symbol 18
    // length 1, index 3 gives symbol 0 length 2 and the last index gives symbol 1 length 2.
    const int cl_lengths[18] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (int l : cl_lengths) single.put(uint32_t(l), 3);
    // Symbol 18 repeats zero 11 plus its 7 extra bits times: 11 + 127 = 138 and 11 + 107 = 118,
    // 256 zeros covering literals 0–255.
    single.code(0, 1).put(127, 7).code(0, 1).put(107, 7);  // 138 + 118 zeros
    // Code "11" is symbol 1, giving length 1 to symbol 256 and to both distance codes, which makes
    // 259 = 257 + 2 lengths in all.
    single.code(3, 2).code(3, 2).code(3, 2);               // 256 and both distances: length 1
    // The one literal/length symbol, 256, has the one-bit code 0, so this bit ends the block.
    single.code(0, 1);                                     // end of block

    // With only one code-length symbol at length 1, the code leaves half its space unused and must
    // be refused.
    Bits incomplete_cl;  // HCLEN 0: lengths of 16, 17, 18, 0 are 0, 0, 0, 1
    // BFINAL, dynamic, HLIT 0, HDIST 0, HCLEN 0, then the four 3-bit lengths in order 16, 17, 18,
    // 0.
    incomplete_cl.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(0, 4).put(0, 3).put(0, 3).put(0, 3).put(1, 3);

    // Stored blocks start 0x01 (BFINAL, type 0), then LEN little-endian and NLEN as its one's
    // complement (5 pairs with 0xFFFA). Length symbol 264 is length 10, and distance code 0 is
    // distance 1, so "a" plus ten copies gives 11 bytes. Symbol 257 is length 3, which gives
    // "xxxx" after a prior 'x' and fails on empty output.
    const Case cases[] = {
        {"stored hello", {0x01, 5, 0, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}, {}, true, "hello"},
        {"stored, NLEN not the complement", {0x01, 5, 0, 0xFB, 0xFF, 'h', 'e', 'l', 'l', 'o'}, {}, false, ""},
        {"stored, LEN past the input", {0x01, 6, 0, 0xF9, 0xFF, 'h', 'e', 'l', 'l', 'o'}, {}, false, ""},
        {"fixed, only end of block", Bits().put(1, 1).put(1, 2).length_symbol(256).bytes, {}, true, ""},
        {"distance 1 length 10 repeats",
         Bits().put(1, 1).put(1, 2).literal('a').length_symbol(264).code(0, 5).length_symbol(256).bytes, {}, true,
         std::string(11, 'a')},
        {"distance before the output", Bits().put(1, 1).put(1, 2).length_symbol(257).code(0, 5).length_symbol(256).bytes,
         {}, false, ""},
        {"distance reaching earlier output",
         Bits().put(1, 1).put(1, 2).length_symbol(257).code(0, 5).length_symbol(256).bytes, {'x'}, true, "xxxx"},
        {"fixed distance symbol 30", Bits().put(1, 1).put(1, 2).literal('a').length_symbol(257).code(30, 5).bytes, {},
         false, ""},
        {"fixed length symbol 286", Bits().put(1, 1).put(1, 2).literal('a').code(0xC6, 8).bytes, {}, false, ""},
        {"block type 3", Bits().put(1, 1).put(3, 2).put(0, 16).bytes, {}, false, ""},
        {"dynamic HLIT 30", Bits().put(1, 1).put(2, 2).put(30, 5).put(0, 5).put(15, 4).put(0, 32).bytes, {}, false, ""},
        {"dynamic HDIST 30", Bits().put(1, 1).put(2, 2).put(0, 5).put(30, 5).put(15, 4).put(0, 32).bytes, {}, false,
         ""},
        {"incomplete code-length code", incomplete_cl.put(0, 32).bytes, {}, false, ""},
        {"single-symbol literal code", single.bytes, {}, true, ""},
        {"non-final block then nothing", {0x00, 0, 0, 0xFF, 0xFF}, {}, false, ""},
        {"empty input", {}, {}, false, ""},
        {"bytes after the final block", {0x01, 1, 0, 0xFE, 0xFF, 'z', 0xDE, 0xAD}, {}, true, "z"},
    };
    // Text is compared only on success, since a refused stream may leave partial output.
    for (const Case& c : cases) {
        Bytes out = c.before;
        EXPECT_EQ(inflate_bytes(c.stream, out), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(peer::text(out), c.want) << c.what;
        }
    }
}

// The stream yields 11 bytes after the 'q' already present. Only limits of 11 or more succeed, and
// even a refusal never leaves more than limit appended bytes.
TEST(Inflate, OutputLimit) {
    // 11 bytes of output; the limit counts only what this call appends.
    Bytes stream = Bits().put(1, 1).put(1, 2).literal('a').length_symbol(264).code(0, 5).length_symbol(256).bytes;
    for (uint64_t limit : {0, 1, 10, 11, 12}) {
        Bytes out = {'q'};
        bool ok = inflate_bytes(stream, out, limit);
        EXPECT_EQ(ok, limit >= 11) << limit;
        EXPECT_LE(out.size(), 1 + limit) << limit;
    }
}

// Empty input gives 0, and 0xCBF43926 is the standard CRC-32 check value for "123456789".
TEST(Crc32, CheckValues) {
    EXPECT_EQ(kiln::crc32(nullptr, 0), 0u);
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(kiln::crc32(digits, 9), 0xCBF43926u);
}

// Streams made by Python's zlib and by gzip, each with zlib's own verdict.
class InflatePeers : public ::testing::Test {
protected:
    // Runs once for all InflatePeers tests. Without python3 it returns with ok still false, and
    // SetUp then skips each test.
    static void SetUpTestSuite() {
        if (!peer::have("python3")) return;
        dir = new peer::TempDir("inflate");
        std::string script = *dir / "make.py";
        // For each stream n the script writes n.in (the data, empty for damaged or truncated
        // streams), n.def (the raw stream, window bits -15, so it has no zlib header) and a
        // manifest line "n kind valid crc". valid means zlib reached the stream's end and, where
        // the data is known, reproduced it. crc.txt holds CRC-32s of noise.bin at 3 starts times
        // 41 lengths.
        peer::spit(script, std::string(R"PY(
import os, random, sys, zlib
out = sys.argv[1]
rnd = random.Random(1951)
words = [bytes(rnd.choice(b"abcdefghij klmnop") for _ in range(rnd.randint(1, 9))) for _ in range(300)]
text = b" ".join(rnd.choice(words) for _ in range(60000))
noise = bytes(rnd.getrandbits(8) for _ in range(50000))
mixed = b"".join(rnd.choice([text[:2000], noise[:700], b"\0" * 3000, bytes(range(256)) * 4]) for _ in range(80))
inputs = {"text": text, "noise": noise, "mixed": mixed, "empty": b"", "one": b"x", "zeros": b"\0" * 300000}
manifest = open(os.path.join(out, "manifest.txt"), "w")
n = 0
def emit(kind, data, stream):
    global n
    d = zlib.decompressobj(-15)
    try:
        got = d.decompress(stream) + d.flush()
        ok = d.eof and (data is None or got == data)
    except zlib.error:
        ok = False
    open(os.path.join(out, "%d.in" % n), "wb").write(data or b"")
    open(os.path.join(out, "%d.def" % n), "wb").write(stream)
    manifest.write("%d %s %d %d\n" % (n, kind, 1 if ok else 0, zlib.crc32(data or b"")))
    n += 1
strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED]
for name, data in inputs.items():
    for level in range(10):
        for strategy in strategies:
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            emit("%s/level%d/strategy%d" % (name, level, strategy), data, c.compress(data) + c.flush())
    c = zlib.compressobj(9, zlib.DEFLATED, -9, 1)
    emit(name + "/window9", data, c.compress(data) + c.flush())
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    parts = [c.compress(data[i:i + 7000]) + c.flush(rnd.choice([zlib.Z_FULL_FLUSH, zlib.Z_SYNC_FLUSH]))
             for i in range(0, len(data), 7000)]
    emit(name + "/flushes", data, b"".join(parts) + c.compress(b"") + c.flush())
with open(os.path.join(out, "crc.txt"), "w") as f:
    for start in range(3):
        for k in range(0, 41):
            f.write("%d %d %d\n" % (start, k, zlib.crc32(noise[start:start + k])))
open(os.path.join(out, "noise.bin"), "wb").write(noise)
# damaged streams: zlib decides whether each one is still a valid stream
c = zlib.compressobj(9, zlib.DEFLATED, -15)
base = c.compress(mixed[:40000]) + c.flush()
for i in range(400):
    s = bytearray(base)
    for _ in range(rnd.randint(1, 3)):
        s[rnd.randrange(min(len(s), 600 if i % 2 else len(s)))] ^= 1 << rnd.randrange(8)
    emit("damaged", None, bytes(s))
for cut in list(range(0, 64)) + [len(base) // 2, len(base) - 1]:
    emit("truncated", None, base[:cut])
)PY"));
        // ok records whether the generator exited with status 0; SetUp turns a failure into a test
        // failure, not a skip.
        ok = peer::run("python3 " + peer::arg(script) + " " + peer::arg(*dir / "")) == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!peer::have("python3")) GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(ok) << "the Python stream generator failed";
    }
    struct Stream {
        std::string id, kind;
        bool valid;
        uint32_t crc;
    };
    // Reads manifest lines until one fails to parse; each Stream copies the reused s.
    static std::vector<Stream> streams() {
        std::vector<Stream> list;
        std::ifstream in(*dir / "manifest.txt");
        Stream s;
        int valid;
        while (in >> s.id >> s.kind >> valid >> s.crc) {
            s.valid = valid != 0;
            list.push_back(s);
        }
        return list;
    }
    // Static so the suite setup and every test share one folder, deleted in TearDownTestSuite.
    static inline peer::TempDir* dir = nullptr;
    static inline bool ok = false;
};

// 6 inputs × (10 levels × 5 strategies + window9 + flushes) = 312 intact streams must all decode
// exactly. The CRC check tests crc32 on the known data, apart from inflate.
TEST_F(InflatePeers, DecodesEveryZlibStream) {
    int decoded = 0;
    for (const Stream& s : streams()) {
        if (s.kind == "damaged" || s.kind == "truncated") continue;
        Bytes want = peer::slurp(*dir / (s.id + ".in"));
        Bytes stream = peer::slurp(*dir / (s.id + ".def"));
        Bytes out;
        out.reserve(want.size());
        ASSERT_TRUE(inflate_bytes(stream, out)) << s.kind;
        ASSERT_EQ(out, want) << s.kind;
        EXPECT_EQ(kiln::crc32(want.data(), want.size()), s.crc) << s.kind;
        decoded++;
    }
    EXPECT_GT(decoded, 300);
}

// Each damaged or truncated stream must be accepted exactly when zlib accepted it. Truncations,
// including the empty cut 0, must all fail, and more than 100 refusals show the corpus really
// holds damage.
TEST_F(InflatePeers, AgreesWithZlibOnDamagedStreams) {
    int refused = 0;
    for (const Stream& s : streams()) {
        if (s.kind != "damaged" && s.kind != "truncated") continue;
        Bytes stream = peer::slurp(*dir / (s.id + ".def"));
        Bytes out;
        bool ok = inflate_bytes(stream, out);
        EXPECT_EQ(ok, s.valid) << s.kind << " stream " << s.id;
        if (s.kind == "truncated") {
            EXPECT_FALSE(ok) << "cut at " << stream.size();
        }
        refused += !ok;
    }
    EXPECT_GT(refused, 100);
}

// 123 lines = 3 start offsets × lengths 0 to 40, so every short length is checked at three
// alignments.
TEST_F(InflatePeers, Crc32MatchesZlibOnEveryLength) {
    Bytes noise = peer::slurp(*dir / "noise.bin");
    std::ifstream in(*dir / "crc.txt");
    size_t start, length, checked = 0;
    uint32_t want;
    while (in >> start >> length >> want) {
        // A short noise.bin fails here instead of reading past the buffer.
        ASSERT_LE(start + length, noise.size());
        EXPECT_EQ(kiln::crc32(noise.data() + start, length), want) << start << "+" << length;
        checked++;
    }
    EXPECT_EQ(checked, 123u);
}

// With -n, gzip stores no name or time, and flag byte 3 must be 0, so the header is exactly 10
// bytes. The last 8 bytes are the trailer (CRC-32, then size, little-endian), leaving the DEFLATE
// body between them.
TEST_F(InflatePeers, DecodesGzipOutput) {
    if (!peer::have("gzip")) GTEST_SKIP() << "gzip is not installed";
    // Stream 0 is the first one emitted: "text" at level 0 with the default strategy.
    std::string input = *dir / "0.in";  // text
    for (const char* level : {"-1", "-6", "-9"}) {
        std::string gz = *dir / "text.gz";
        ASSERT_EQ(peer::run(std::string("gzip -n -c ") + level + " " + peer::arg(input) + " > " + peer::arg(gz)), 0);
        Bytes file = peer::slurp(gz);
        // More than 18 bytes means a body exists between header and trailer.
        ASSERT_GT(file.size(), 18u);
        ASSERT_EQ(file[3], 0) << "-n leaves no optional header fields";
        Bytes out, want = peer::slurp(input);
        EXPECT_TRUE(kiln::inflate(file.data() + 10, file.size() - 18, out)) << level;
        EXPECT_EQ(out, want) << level;
        // The gzip trailer carries the CRC-32 of the content.
        uint32_t crc = uint32_t(file[file.size() - 8]) | uint32_t(file[file.size() - 7]) << 8 |
                       uint32_t(file[file.size() - 6]) << 16 | uint32_t(file[file.size() - 5]) << 24;
        // Checks the inflated bytes against the CRC-32 that gzip stored.
        EXPECT_EQ(kiln::crc32(out.data(), out.size()), crc);
    }
}

}  // namespace
