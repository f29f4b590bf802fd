/*
 * Tests read_save_data against saves built by save_writer. save_writer::file(a, b) joins two 32
 * KiB block images, A then B, into one 64 KiB save, and save_writer::block fills one image from a
 * Block's fields. The tests check how every field is decoded and which flags mark erased,
 * unsigned, short or other-version data. They also check how the newer of two valid blocks is
 * chosen from its one-byte counter, and that the signature survives every scrambling seed. One
 * test pins the writer's output by its SHA-256, so the other tests rest on a writer whose bytes
 * are fixed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kiln/hash.h"
#include "kiln/save_data.h"
#include "save_writer.h"

namespace {

using save_writer::Block;

kiln::SaveSummary read(const std::vector<uint8_t>& bytes) { return kiln::read_save_data(bytes.data(), bytes.size()); }

// The roster includes a record for character 0 and two records for 0x123. Only lineup slots 0, 3
// and 15 are set, which shows how unset slots are treated.
Block sample() {
    Block f;
    f.counter = 7;
    f.play_frames = 123456789;
    f.chapter = 0xFE;
    f.level = 42;
    f.members = 17;
    f.team_name = "GRUMHORN";
    f.roster = {{0x123, 5}, {0, 9}, {0xFFF, 31}, {77, 1}, {0x123, 3}};
    f.lineup[0] = 0x123;
    f.lineup[3] = 77;
    f.lineup[15] = 0xABC;
    return f;
}

// The writer's output was checked once against a separate unscrambler written from the format
// description (fields, roster and lineup read back identically); this pins that block.
TEST(SaveWriter, MatchesTheCheckedBlock) {
    Block f = sample();
    // This roster differs from sample(), so the pinned digest covers this exact record list and no
    // other.
    f.roster = {{0x123, 5}, {0, 0}, {0xFFF, 31}, {77, 1}};
    std::vector<uint8_t> b = save_writer::block(f);
    kiln::Sha256 sha;
    sha.update(b.data(), b.size());
    EXPECT_EQ(sha.hex(), "746aab569ad2d08ed06c01cea90383301932e92f0ee1ba87c58d9f2bf478a649");
}

TEST(SaveData, ReadsEveryField) {
    // The sample goes in block B while block A carries no game. Fields must therefore come from B.
    std::vector<uint8_t> bytes = save_writer::file(save_writer::no_game(), save_writer::block(sample()));
    bytes.resize(bytes.size() + 100, 0x55);  // bytes beyond 64 KiB are not read
    const std::vector<uint8_t> original = bytes;

    kiln::SaveSummary s = read(bytes);
    EXPECT_TRUE(s.is_save);
    EXPECT_FALSE(s.empty);
    EXPECT_FALSE(s.blank);
    EXPECT_FALSE(s.unknown_format);
    EXPECT_EQ(s.play_frames, 123456789u);
    // The chapter byte 0xFE is read as a signed value, giving -2.
    EXPECT_EQ(s.chapter, -2);
    EXPECT_EQ(s.level, 42);
    EXPECT_EQ(s.members, 17);
    EXPECT_EQ(std::string(s.team_name.data()), "GRUMHORN");
    // The record for character 0 is left out. The two 0x123 records both stay, in file order.
    EXPECT_EQ(s.roster, (std::vector<uint16_t>{0x123, 0xFFF, 77, 0x123}));
    // A later record of the same character replaces the earlier value.
    EXPECT_EQ(s.roster_value, (std::map<uint16_t, int>{{0x123, 3}, {0xFFF, 31}, {77, 1}}));
    // Unset lineup slots are dropped and the rest keep slot order: slots 0, 3 and 15.
    EXPECT_EQ(s.team, (std::vector<uint16_t>{0x123, 77, 0xABC}));

    EXPECT_EQ(bytes, original);
    kiln::SaveSummary again = read(bytes);
    EXPECT_EQ(again.team, s.team);
    EXPECT_EQ(again.play_frames, s.play_frames);
}

TEST(SaveData, FullTeamNameAndExtremeValues) {
    Block f;
    f.team_name = std::string(24, 'Z');
    // 0xFF reads as -1 for the chapter, while level and members stay unsigned up to 255.
    f.chapter = 0xFF;
    f.level = 255;
    f.members = 255;
    f.play_frames = 0xFFFFFFFFu;
    for (auto& slot : f.lineup) slot = 0xFFF;
    // Zero seeds must still produce a block that reads back correctly.
    f.seeds[0] = f.seeds[1] = f.seeds[2] = 0;
    kiln::SaveSummary s = read(save_writer::file(save_writer::block(f), save_writer::no_game()));
    ASSERT_FALSE(s.empty);
    // The name fills all 24 bytes with no terminator, so it is read with an explicit length.
    EXPECT_EQ(std::string(s.team_name.data(), 24), std::string(24, 'Z'));
    EXPECT_EQ(s.chapter, -1);
    EXPECT_EQ(s.level, 255);
    EXPECT_EQ(s.members, 255);
    EXPECT_EQ(s.play_frames, 0xFFFFFFFFu);
    EXPECT_EQ(s.team, std::vector<uint16_t>(16, 0xFFF));
    EXPECT_TRUE(s.roster.empty());
}

TEST(SaveData, Flags) {
    // 64 KiB of 0xFF counts as an erased save: a save, but empty and blank.
    std::vector<uint8_t> erased(65536, 0xFF);
    std::vector<uint8_t> nearly_erased = erased;
    nearly_erased[40000] = 0xFE;
    Block v37 = sample();
    v37.version = 37;
    std::vector<uint8_t> other_version = save_writer::file(save_writer::block(v37), save_writer::no_game());
    std::vector<uint8_t> good = save_writer::file(save_writer::block(sample()), save_writer::no_game());
    // One byte short of 64 KiB is not treated as a save at all.
    std::vector<uint8_t> short_good(good.begin(), good.end() - 1);
    // Block B carries the signature once block A's is gone.
    std::vector<uint8_t> only_b = save_writer::file(std::vector<uint8_t>(32768, 0), save_writer::block(sample()));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool is_save, empty, blank, unknown_format;
    } cases[] = {
        {"65535 bytes", short_good, false, true, false, false},
        {"nothing", {}, false, true, false, false},
        {"erased", erased, true, true, true, false},
        {"one byte not erased", nearly_erased, false, true, false, false},
        {"no signature", std::vector<uint8_t>(65536, 0), false, true, false, false},
        {"signature without a game", save_writer::file(save_writer::no_game(), save_writer::no_game()), true, true, false, false},
        {"another version only", other_version, true, true, false, true},
        {"a version 36 block", good, true, false, false, false},
        {"block B only", only_b, true, false, false, false},
    };
    for (const auto& c : cases) {
        kiln::SaveSummary s = kiln::read_save_data(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.is_save, c.is_save) << c.name;
        EXPECT_EQ(s.empty, c.empty) << c.name;
        EXPECT_EQ(s.blank, c.blank) << c.name;
        EXPECT_EQ(s.unknown_format, c.unknown_format) << c.name;
        // Whatever the reason a summary is empty, its numbers and lists stay zero.
        if (s.empty) {
            EXPECT_EQ(s.play_frames, 0u) << c.name;
            EXPECT_EQ(s.level, 0) << c.name;
            EXPECT_TRUE(s.team.empty() && s.roster.empty()) << c.name;
        }
    }
}

TEST(SaveData, NewerBlockWins) {
    struct Case {
        uint8_t counter_a, counter_b;
        uint32_t version_a, version_b;
        int expected_level;  // block A has level 1, block B level 2
    } cases[] = {
        {255, 0, 36, 36, 2},    // counter wrapped: B is newer
        {0, 255, 36, 36, 1},    // A is newer
        {5, 5, 36, 36, 2},      // equal: B
        {10, 9, 36, 36, 1},
        {200, 71, 36, 36, 2},   // 71 - 200 wraps to +127: B counts as newer
        {0, 127, 36, 36, 2},
        {0, 128, 36, 36, 1},
        {9, 10, 36, 37, 1},     // B is of another version, so A is used
        {10, 9, 37, 36, 2},
    };
    // Block B is newer when the 8-bit difference B minus A, read as signed, is zero or more. For
    // example, 0 and 128 give -128, so A is chosen. Only version-36 blocks compete.
    for (const auto& c : cases) {
        Block a, b;
        a.counter = c.counter_a;
        b.counter = c.counter_b;
        a.version = c.version_a;
        b.version = c.version_b;
        a.level = 1;
        b.level = 2;
        // B is scrambled with another seed than A.
        b.seeds[0] = 0xCAFEBABEu;
        kiln::SaveSummary s = read(save_writer::file(save_writer::block(a), save_writer::block(b)));
        EXPECT_EQ(s.level, c.expected_level) << int(c.counter_a) << " / " << int(c.counter_b);
        EXPECT_FALSE(s.unknown_format);
        EXPECT_FALSE(s.empty);
    }
}

TEST(SaveData, SignatureBytesStayOutOfTheScrambling) {
    // Plain bytes 4..19 are the signature; scrambling leaves them where they are.
    Block f = sample();
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x80000000u}) {
        f.seeds[0] = seed;
        std::vector<uint8_t> b = save_writer::block(f);
        // The 16 bytes are "VELMORAKICKOFF3" with its terminating zero.
        EXPECT_EQ(std::memcmp(b.data() + 4, "VELMORAKICKOFF3", 16), 0);
        EXPECT_EQ(read(save_writer::file(b, save_writer::no_game())).members, 17);
    }
}

}  // namespace
