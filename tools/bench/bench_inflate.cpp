// Our DEFLATE decoder and CRC-32 side by side with zlib on the same data, in one run.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "kiln/crc32.h"
#include "kiln/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A mix of what mods carry: text, already-compressed (random) bytes, runs and tables.
Bytes mixed_data(size_t size) {
    // A fixed seed gives the same data on every run, so the speeds compare between runs.
    std::mt19937 rnd(42);
    const char* words[] = {"team ", "player ", "kick ", "goal ", "match ", "the ", "of ", "grumhorn ", "\n", "= 1\n"};
    Bytes out;
    // The loop can pass size by one chunk: at most 4000 words of 9 bytes, 36000 bytes, which the
    // extra 70000 covers.
    out.reserve(size + 70000);
    while (out.size() < size) {
        // Each pass appends one of four chunks: 4000 random words, 8000 random bytes, a run of
        // 6000 to 11999 copies of one byte, or a 16000-byte pattern.
        switch (rnd() % 4) {
        case 0:
            for (int i = 0; i < 4000; i++) {
                const char* w = words[rnd() % 10];
                out.insert(out.end(), w, w + std::strlen(w));
            }
            break;
        case 1:
            for (int i = 0; i < 8000; i++) out.push_back(uint8_t(rnd()));
            break;
        case 2: out.insert(out.end(), 6000 + rnd() % 6000, uint8_t(rnd())); break;
        default:
            // For i = 300 the pattern byte is (2100 + 1) & 0xFF = 53, with its lowest bit flipped
            // in about one of four bytes.
            for (int i = 0; i < 16000; i++) out.push_back(uint8_t((i * 7 + (i >> 8)) & 0xFF) ^ uint8_t(rnd() % 4 == 0));
        }
    }
    // Cuts off the last chunk's overshoot.
    out.resize(size);
    return out;
}

Bytes zlib_deflate(const Bytes& in, int level) {
    z_stream z{};
    // Window bits of -15 make raw DEFLATE with no zlib header or trailer, the form both decoders
    // read.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is large enough that one Z_FINISH call finishes the stream.
    Bytes out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// out must already hold the exact decoded size; a smaller buffer stops short of Z_STREAM_END and
// gives false.
bool zlib_inflate(const Bytes& in, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Best of several runs, in seconds.
double best_time(int runs, const std::function<void()>& body) {
    // Starts above any real time so the first run replaces it; the minimum of the runs is kept.
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main() {
    const Bytes data = mixed_data(8u << 20);
    const double mib = double(data.size()) / (1 << 20);
    std::printf("inflate: %.1f MiB of mixed data\n", mib);
    bool all_ok = true;
    for (int level : {1, 6, 9}) {
        Bytes stream = zlib_deflate(data, level);
        // theirs is sized up front because zlib_inflate writes into existing room.
        Bytes ours, theirs(data.size());
        bool ok = true;
        double t_ours = best_time(7, [&] {
            ours.clear();
            ours.reserve(data.size());
            // Once any run fails, ok stays false; the decoder still runs every time, as it is
            // called before ok is read.
            ok = kiln::inflate(stream.data(), stream.size(), ours) && ok;
        });
        double t_zlib = best_time(7, [&] { ok = zlib_inflate(stream, theirs) && ok; });
        // Outputs are compared with the input only after timing.
        ok = ok && ours == data && theirs == data;
        all_ok = all_ok && ok;
        // The last ratio is zlib's time over kiln's: 0.02 s against 0.01 s prints 2.00, kiln twice
        // as fast.
        std::printf("  level %d (%5.1f%%): kiln %7.1f MiB/s, zlib %7.1f MiB/s, kiln/zlib %.2f%s\n", level,
                    100.0 * double(stream.size()) / double(data.size()), mib / t_ours, mib / t_zlib, t_zlib / t_ours,
                    ok ? "" : "  MISMATCH");
    }

    Bytes big = mixed_data(64u << 20);
    uint32_t ours = 0, theirs = 0;
    double t_ours = best_time(5, [&] { ours = kiln::crc32(big.data(), big.size()); });
    double t_zlib = best_time(5, [&] { theirs = uint32_t(::crc32(0, big.data(), uInt(big.size()))); });
    // GB here are 10^9 bytes, unlike the MiB above.
    double gb = double(big.size()) / 1e9;
    std::printf("crc32: kiln %.2f GB/s, zlib %.2f GB/s, kiln/zlib %.2f%s\n", gb / t_ours, gb / t_zlib, t_zlib / t_ours,
                ours == theirs ? "" : "  MISMATCH");
    // Any mismatch, in either decoder or the CRC, exits with 1.
    return all_ok && ours == theirs ? 0 : 1;
}
