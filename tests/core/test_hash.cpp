#include <gtest/gtest.h>
#include "kiln/hash.h"
TEST(Hash, Empty) { kiln::Sha1 s; EXPECT_EQ(s.hex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"); }
