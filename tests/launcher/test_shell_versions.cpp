// Version texts as the release check compares them.
#include <gtest/gtest.h>

#include "shell.h"

// Runs launcher::compare_versions over pairs of version texts, each row giving the exact result
// expected for a against b, and checks both orders of every pair.
TEST(CompareVersions, NumbersThenPreReleases) {
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    // Rows show that missing parts equal zero, that a pre-release sorts below its plain release,
    // and that two pre-releases of one number compare equal.
    const Row rows[] = {
        {"1.2", "1.2.0", 0},
        {"1.10.0", "1.9.9", 1},
        {"0.2.0-rc1", "0.2.0", -1},
        {"0.2.0", "0.2.0-rc1", 1},
        {"0.2.0-rc1", "0.1.99", 1},
        {"0.2.0-a", "0.2.0-b", 0},
        {"2", "1.99.99", 1},
        {"v1.0.0", "0.0.0", 0},
        {"", "0.0.1", -1},
        {"0.1.37", "0.1.37", 0},
        {"4294967295.0.0", "1.0.0", 1},  // compared unsigned
    };
    for (const Row& row : rows) {
        EXPECT_EQ(launcher::compare_versions(row.a, row.b), row.expected) << row.a << " vs " << row.b;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(launcher::compare_versions(row.b, row.a), -row.expected) << row.b << " vs " << row.a;
    }
}
