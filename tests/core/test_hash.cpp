// SHA-1 and SHA-256 against NIST's published vectors and against coreutils' sha1sum/sha256sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kiln/files.h"
#include "kiln/hash.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Root of the NIST hash vectors from the Python cryptography vectors package; when a file is
// missing, read_rsp returns nothing and check_file skips.
const char* kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/hashes";

// One test case: the message bytes and the digest text that hex() must reproduce exactly.
struct Vector {
    std::vector<uint8_t> msg;
    std::string md;
};

// Reads two hex digits per byte, and the i + 1 < size bound drops an odd trailing digit; e.g.
// "abc" gives the single byte 0xab.
std::vector<uint8_t> unhex(const std::string& s) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

// NIST .rsp files: "Len = bits", "Msg = hex", "MD = hex".
std::vector<Vector> read_rsp(const fs::path& path) {
    std::vector<Vector> out;
    std::ifstream in(path);
    std::string line;
    // -1 means no Len has been seen since the last MD, so an MD line only forms a vector after its
    // own Len.
    long len = -1;
    std::vector<uint8_t> msg;
    while (std::getline(in, line)) {
        // Removes a trailing CR so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind(prefix, 0) == 0 tests whether the line starts with prefix.
        if (line.rfind("Len = ", 0) == 0) len = std::stol(line.substr(6));
        if (line.rfind("Msg = ", 0) == 0) msg = unhex(line.substr(6));
        if (line.rfind("MD = ", 0) == 0 && len >= 0) {
            // Only whole-byte lengths are kept, since update takes bytes; bit-length vectors are
            // skipped.
            if (len % 8 == 0) {
                // Trims the message to Len / 8 bytes, so Len = 0 with a one-byte "Msg = 00"
                // becomes the empty message.
                msg.resize(size_t(len / 8));
                out.push_back({msg, line.substr(5)});
            }
            // After the reset, a second MD without a fresh Len is ignored.
            len = -1;
        }
    }
    return out;
}

// Feeds data to a fresh H in chunks of piece bytes with a shorter last chunk; e.g. 10 bytes in
// pieces of 4 go in as 4, 4 and 2. The digest must not depend on the split.
template <class H>
std::string digest_in_pieces(const std::vector<uint8_t>& data, size_t piece) {
    H h;
    for (size_t off = 0; off < data.size(); off += piece)
        h.update(data.data() + off, std::min(piece, data.size() - off));
    // Empty data never enters the loop, so one zero-length update with a null pointer is made to
    // exercise that case.
    if (data.empty()) h.update(nullptr, 0);
    return h.hex();
}

// Runs each vector under five splits: 1 MiB (a whole message in one update), 1 and 7 bytes, and 64
// and 65, at and just past the 64-byte block of both hashes. ASSERT stops at the first mismatch.
template <class H>
void check_file(const fs::path& path) {
    auto vectors = read_rsp(path);
    if (vectors.empty()) GTEST_SKIP() << "NIST vectors not found at " << path << " (python3-cryptography-vectors)";
    for (const auto& v : vectors) {
        for (size_t piece : {size_t(1 << 20), size_t(1), size_t(7), size_t(64), size_t(65)}) {
            ASSERT_EQ(digest_in_pieces<H>(v.msg, piece), v.md) << path.filename() << " len " << v.msg.size()
                                                                << " piece " << piece;
        }
    }
}

// Runs a host command and returns only its standard output; the exit status is not looked at.
std::string run(const std::string& cmd) { return test_support::run_host(cmd).out; }

}  // namespace

TEST(Hash, Sha1NistVectors) {
    check_file<kiln::Sha1>(fs::path(kVectors) / "SHA1" / "SHA1ShortMsg.rsp");
    check_file<kiln::Sha1>(fs::path(kVectors) / "SHA1" / "SHA1LongMsg.rsp");
}

TEST(Hash, Sha256NistVectors) {
    check_file<kiln::Sha256>(fs::path(kVectors) / "SHA2" / "SHA256ShortMsg.rsp");
    check_file<kiln::Sha256>(fs::path(kVectors) / "SHA2" / "SHA256LongMsg.rsp");
}

// The empty message, "abc" and the 56-byte message. For 56 bytes, 56 + 1 + 8 exceeds 64, so
// padding spills into a second block.
TEST(Hash, FipsExamplesAndEmptyInput) {
    struct Case {
        std::string msg, sha1, sha256;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> m(c.msg.begin(), c.msg.end());
        EXPECT_EQ(digest_in_pieces<kiln::Sha1>(m, 1), c.sha1);
        EXPECT_EQ(digest_in_pieces<kiln::Sha256>(m, 1), c.sha256);
        // 1000 exceeds every message here, so each goes in one update.
        EXPECT_EQ(digest_in_pieces<kiln::Sha256>(m, 1000), c.sha256);
    }
}

// Generated files at and around the padding boundaries, hashed by coreutils and by us, whole
// (sha256_file) and in odd-sized pieces.
TEST(Hash, AgreesWithCoreutilsOnGeneratedFiles) {
    // The process id keeps concurrent test runs out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("vk3-hash-" + std::to_string(test_support::process_id()));
    fs::create_directories(dir);
    // A fixed seed writes the same files every run.
    std::mt19937 rng(1234);
    // Sizes around the padding limits: 55 + 1 + 8 = 64 is the largest single-block message and 56
    // spills over, and 119 and 120 are the same edge for two blocks. 63, 64, 65, 127 and 128 sit
    // on block boundaries, and the last two sizes span many blocks.
    for (size_t size : {1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 65536 + 17, 3 * 1048576 + 5}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = uint8_t(rng());
        fs::path file = dir / ("f" + std::to_string(size));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(size));
        std::string q = test_support::host_quote(file);
        // sha1sum prints the digest before the file name, so the first 40 (SHA-1) or 64 (SHA-256)
        // characters are the hex digest.
        std::string sha1 = run("sha1sum " + q).substr(0, 40);
        std::string sha256 = run("sha256sum " + q).substr(0, 64);
        // Without sha1sum the output is shorter than 40 characters, and the test stops here
        // instead of reporting misleading digest mismatches.
        ASSERT_EQ(sha1.size(), 40u) << "sha1sum did not run";
        // 13, 4093 and 61 do not divide 64, so chunk edges fall at many different offsets within
        // blocks.
        EXPECT_EQ(digest_in_pieces<kiln::Sha1>(data, 13), sha1) << size;
        EXPECT_EQ(digest_in_pieces<kiln::Sha1>(data, 4093), sha1) << size;
        EXPECT_EQ(digest_in_pieces<kiln::Sha256>(data, 61), sha256) << size;
        EXPECT_EQ(kiln::sha256_file(kiln::utf8_string(file)), sha256) << size;
    }
    fs::remove_all(dir);
}

// sha256_file gives "" for a zero-byte file, not the empty-message digest, and also for a missing
// path or a folder.
TEST(Hash, Sha256FileOfEmptyOrMissingFileIsEmpty) {
    fs::path dir = fs::temp_directory_path() / ("vk3-hash-empty-" + std::to_string(test_support::process_id()));
    fs::create_directories(dir);
    std::ofstream(dir / "empty").close();
    EXPECT_EQ(kiln::sha256_file(kiln::utf8_string(dir / "empty")), "");
    EXPECT_EQ(kiln::sha256_file(kiln::utf8_string(dir / "missing")), "");
    EXPECT_EQ(kiln::sha256_file(kiln::utf8_string(dir)), "");  // a folder is not a file
    fs::remove_all(dir);
}
