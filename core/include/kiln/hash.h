#pragma once
// Incremental SHA-1 and SHA-256 (FIPS 180-4).
#include <cstdint>
#include <string>

namespace kiln {

struct Sha1 {
    uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    uint8_t block[64] = {};
    uint64_t buffered = 0;
    uint64_t total = 0;

    void update(const uint8_t* data, uint64_t size);
    // Finishes the digest: call once, as the last use.
    std::string hex();

private:
    void compress(const uint8_t* block);
};

struct Sha256 {
    uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                         0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    uint8_t block[64] = {};
    uint64_t buffered = 0;
    uint64_t total = 0;

    void update(const uint8_t* data, uint64_t size);
    std::string hex();

private:
    void compress(const uint8_t* block);
};

// Lower-case hex SHA-256 of a whole file, or "" when it cannot be mapped (also when empty).
std::string sha256_file(const std::string& path);

}  // namespace kiln
