// sha1_file against coreutils' sha1sum, over sizes around the block and step boundaries.
#include <gtest/gtest.h>

#include <cstdio>

#include "cartridge_helpers.h"
#include "kiln/dump.h"
#include "test_support.h"

using namespace cartridge_test;

namespace {

// This runs the host's sha1sum and keeps the 40-character hex digest. On failure it returns "",
// which then fails the comparison.
std::string sha1sum(const std::string& path) {
    test_support::RunResult r = test_support::run_host("sha1sum " + test_support::host_quote(path));
    return r.code == 0 ? r.out.substr(0, 40) : "";
}

TEST(Sha1File, AgreesWithSha1sumAndReportsEachStep) {
    Scratch s;
    const uint64_t step = 8u << 20;
    // The sizes sit around the 64-byte block boundary and the 8 MiB step.
    for (uint64_t size : {uint64_t(1), uint64_t(63), uint64_t(64), uint64_t(65), uint64_t(1000), step, 2 * step + 77}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> data(size);
        uint32_t x = uint32_t(size) * 2654435761u + 1;
        for (auto& b : data) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = uint8_t(x);
        }
        const std::string path = s.path("data.bin");
        write_file(path, data);
        std::vector<double> progress;
        EXPECT_EQ(kiln::sha1_file(path, [&](double f) { progress.push_back(f); }), sha1sum(path));
        // There is one report per step started: 2*step+77 bytes give 3 reports, and 1 byte gives
        // 1.
        ASSERT_EQ(progress.size(), (size + step - 1) / step);
        EXPECT_EQ(progress.back(), 1.0);
        if (progress.size() > 1) {
            EXPECT_DOUBLE_EQ(progress[0], double(step) / double(size));
        }
    }
    // A missing file yields "" and must never report progress.
    EXPECT_EQ(kiln::sha1_file(s.path("missing"), [](double) { ADD_FAILURE(); }), "");
}

}  // namespace
