/*
 * Checks kiln::bps_apply against patches built by the npm package bps under node, and against
 * patches assembled by hand. The BpsPeer fixture writes source/target pairs to a temp folder, runs
 * a script that builds and serializes a patch per pair, and reads back which action types each
 * patch used. The tests then load each .bps and apply it through patch_with. The refusal tests
 * damage good patches or build them with hand_patch. Helpers put_number, put32 and reseal keep
 * every other CRC correct, so only the intended check can fail.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "kiln/bps.h"
#include "kiln/crc32.h"
#include "kiln/language.h"
#include "peer_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// English texts of bps_apply's errors. They only match after set_language(en), because the message
// follows the global language, as the Portuguese cases show.
const char* const kInvalid = "not a valid BPS patch";
const char* const kCrc = "the patch is damaged (CRC)";
const char* const kOther = "the patch is for another version of that file (the original does not match)";
const char* const kDamaged = "the patch is damaged";

// Deterministic test data: text-like bytes from a small generator.
Bytes generated(uint32_t seed, size_t n) {
    Bytes b(n);
    for (auto& c : b) {
        // A 32-bit linear congruential step; unsigned wrap-around keeps the sequence the same
        // everywhere. The top byte mod 18 picks one of the literal's 18 characters, never its
        // terminating NUL.
        seed = seed * 1664525u + 1013904223u;
        c = uint8_t("abcdefgh ijklmnop\n"[(seed >> 24) % 18]);
    }
    return b;
}

// A target that needs every kind of action: kept runs, moved runs, new bytes and repeats.
Bytes edited(const Bytes& src) {
    // Reads src up to offset 3600, so the source must be at least that long; the fixture passes
    // 4000 bytes.
    Bytes t(src.begin(), src.begin() + 1500);                    // same place: SourceRead
    t.insert(t.end(), src.begin() + 3000, src.begin() + 3600);   // moved: SourceCopy
    Bytes fresh = generated(99, 300);
    t.insert(t.end(), fresh.begin(), fresh.end());               // new: TargetRead
    t.insert(t.end(), fresh.begin(), fresh.begin() + 200);       // repeated: TargetCopy
    t.insert(t.end(), 400, 'Z');
    t.insert(t.end(), src.begin() + 100, src.begin() + 900);
    return t;
}

// BPS number: 7 bits per byte, low bits first, and the last byte is marked with 0x80. The v--
// gives each value a single encoding. Example: 128 gives x=0, v=1, push 0x00, v becomes 0, then
// push 0x80, so {0x00, 0x80}; 127 is just {0xFF}.
void put_number(Bytes& out, uint64_t v) {
    for (;;) {
        uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        v--;
    }
}

// Little-endian, as the BPS footer CRCs are stored.
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Recomputes the patch CRC after a test changed the bytes before it.
Bytes reseal(Bytes p) {
    // Drops the last four bytes (the patch CRC field) and appends the CRC-32 of all that precedes
    // it; p needs at least 4 bytes.
    p.resize(p.size() - 4);
    put32(p, kiln::crc32(p.data(), p.size()));
    return p;
}

// A patch written by hand: header, the given action bytes, footer with correct CRCs.
Bytes hand_patch(const Bytes& source, const Bytes& target, uint64_t target_size, const Bytes& actions) {
    // Header is magic, source size, claimed target size and a metadata length of 0. target_size is
    // separate from target so a test can claim a size the real target lacks.
    Bytes p = {'B', 'P', 'S', '1'};
    put_number(p, source.size());
    put_number(p, target_size);
    put_number(p, 0);
    p.insert(p.end(), actions.begin(), actions.end());
    put32(p, kiln::crc32(source.data(), source.size()));
    put32(p, kiln::crc32(target.data(), target.size()));
    // Placeholder for the patch CRC, which reseal overwrites.
    put32(p, 0);
    return reseal(p);
}

struct Outcome {
    bool ok;
    std::string error;
    Bytes target;
};

Outcome patch_with(const Bytes& patch, const Bytes& source) {
    Outcome o;
    o.ok = kiln::bps_apply(patch, source.data(), source.size(), o.target, o.error);
    return o;
}

class BpsPeer : public ::testing::Test {
protected:
    // Skips unless node and the package exist. The script writes <name>.bps for every pair. For
    // "edited" it also writes whole (one TargetRead of the full target), early_copy (a TargetCopy
    // before any output) and short_output (targetSize one too large). It prints each name with its
    // sorted distinct action types.
    void SetUp() override {
        std::string module = std::string(VK3_NPM_DIR) + "/node_modules/bps";
        if (!peer::have("node") || !std::filesystem::exists(module))
            GTEST_SKIP() << "the npm package bps is not installed (run tools/setup.sh)";
        dir = std::make_unique<peer::TempDir>("bps");
        peer::spit(*dir / "make.cjs", std::string(R"JS(
const fs = require("fs"), path = require("path");
const bps = require(process.argv[2]);
const dir = process.argv[3];
for (const name of process.argv.slice(4)) {
    const src = fs.readFileSync(path.join(dir, name + ".src"));
    const tgt = fs.readFileSync(path.join(dir, name + ".tgt"));
    const ins = bps.build(src, tgt);
    fs.writeFileSync(path.join(dir, name + ".bps"), bps.serialize(ins).buffer);
    // Hand-made instruction sets that the format allows but a patcher must refuse or honour.
    if (name === "edited") {
        const whole = {...ins, actions: [{type: bps.ActionType.TargetRead, length: tgt.length, bytes: [...tgt]}]};
        fs.writeFileSync(path.join(dir, "whole.bps"), bps.serialize(whole).buffer);
        const early = {...ins, actions: [{type: bps.ActionType.TargetCopy, offset: 0, length: 4}, ...ins.actions]};
        fs.writeFileSync(path.join(dir, "early_copy.bps"), bps.serialize(early).buffer);
        const longer = {...ins, targetSize: tgt.length + 1};
        fs.writeFileSync(path.join(dir, "short_output.bps"), bps.serialize(longer).buffer);
    }
    console.log(name + " " + [...new Set(ins.actions.map(a => a.type))].sort().join(","));
}
)JS"));
        Bytes base = generated(7, 4000);
        pairs["edited"] = std::make_pair(base, edited(base));
        pairs["empty_source"] = std::make_pair(Bytes(), generated(3, 500));
        // Same seed twice, so source and target are equal.
        pairs["identical"] = std::make_pair(generated(5, 3000), generated(5, 3000));
        Bytes grown = generated(11, 2000);
        // The middle of grown: 2000 - 500 - 700 = 800 bytes.
        Bytes shrunk(grown.begin() + 500, grown.end() - 700);
        pairs["shrunk"] = std::make_pair(grown, shrunk);
        std::string names;
        for (auto& [name, pair] : pairs) {
            peer::spit(*dir / (name + ".src"), pair.first);
            peer::spit(*dir / (name + ".tgt"), pair.second);
            names += " " + name;
        }
        std::string report = *dir / "report.txt";
        // The script's stdout goes to report.txt; a non-zero exit fails SetUp.
        ASSERT_EQ(peer::run("node " + peer::arg(*dir / "make.cjs") + " " + peer::arg(module) + " " +
                            test_support::host_quote(dir->path) + names + " > " + peer::arg(report)),
                  0);
        std::istringstream lines(peer::text(peer::slurp(report)));
        std::string name, kinds;
        // Each line is a name and comma-separated type digits. c - '0' needs single-digit types,
        // and action_kinds collects the union over all pairs.
        while (lines >> name >> kinds)
            for (char c : kinds)
                if (c != ',') action_kinds.insert(c - '0');
    }
    Bytes patch(const std::string& name) { return peer::slurp(*dir / (name + ".bps")); }

    std::unique_ptr<peer::TempDir> dir;
    std::map<std::string, std::pair<Bytes, Bytes>> pairs;
    std::set<int> action_kinds;
};

TEST_F(BpsPeer, AppliesPatchesMadeByThePeer) {
    // Guards the inputs: without all four types, a broken action decoder could go unnoticed.
    EXPECT_EQ(action_kinds, (std::set<int>{0, 1, 2, 3})) << "the generated pairs should need all four actions";
    for (auto& [name, pair] : pairs) {
        Bytes p = patch(name);
        uint64_t s = 0, t = 0;
        // bps_sizes reads only the header sizes, without applying anything.
        ASSERT_TRUE(kiln::bps_sizes(p, s, t)) << name;
        EXPECT_EQ(s, pair.first.size()) << name;
        EXPECT_EQ(t, pair.second.size()) << name;
        Outcome o = patch_with(p, pair.first);
        EXPECT_TRUE(o.ok) << name << ": " << o.error;
        EXPECT_EQ(o.target, pair.second) << name;
    }
    Outcome whole = patch_with(patch("whole"), pairs["edited"].first);
    EXPECT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.target, pairs["edited"].second);
}

// The expected message in each case shows which check runs first. For example, a damaged patch
// with a wrong source gives kCrc, not kOther, so the patch CRC is checked before the source is
// compared.
TEST_F(BpsPeer, RefusesWithTheMessageOfTheFirstFailedCheck) {
    kiln::set_language(kiln::Language::en);
    const Bytes& src = pairs["edited"].first;
    const Bytes& tgt = pairs["edited"].second;
    Bytes good = patch("edited");

    Bytes other_magic = good;
    // Resealed so that the magic, not the CRC, is what fails.
    other_magic[3] = '2';
    Bytes flipped = good;
    // Not resealed: the patch CRC no longer matches.
    flipped[good.size() / 2] ^= 0x10;
    Bytes other_length = src;
    other_length.push_back('x');
    Bytes other_bytes = src;
    other_bytes[10] ^= 1;
    // Twelve bytes before the end is where the three footer CRCs start. A 0x00 has no end mark, so
    // its number runs on into the footer.
    Bytes cut_action = good;  // a number that the footer cuts off
    cut_action.insert(cut_action.end() - 12, 0x00);
    // Eight bytes without the end mark, then one with it: a nine-byte number.
    Bytes nine = {0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    Bytes nine_in_header = {'B', 'P', 'S', '1'};
    nine_in_header.insert(nine_in_header.end(), nine.begin(), nine.end());
    put_number(nine_in_header, tgt.size());
    put_number(nine_in_header, 0);
    // Twelve zero bytes form the footer. reseal replaces the last four with a valid patch CRC, so
    // the number is what fails.
    nine_in_header.insert(nine_in_header.end(), 12, 0);
    // Action number = (length - 1) << 2 | type; here length 1, type 1. No data byte follows before
    // the footer.
    Bytes target_read = {0x01 | uint8_t(0 << 2)};  // TargetRead of one byte
    Bytes nine_action = nine;

    struct Case {
        const char* what;
        Bytes patch;
        Bytes source;
        const char* error;
    } cases[] = {
        {"18 bytes", Bytes(good.begin(), good.begin() + 18), src, kInvalid},
        {"other magic", reseal(other_magic), src, kInvalid},
        {"nine-byte number in the header", reseal(nine_in_header), src, kInvalid},
        {"target above 256 MiB", hand_patch(src, tgt, 0x10000001, {}), src, kInvalid},
        {"changed byte", flipped, src, kCrc},
        {"changed byte and wrong source", flipped, other_length, kCrc},
        {"source of another length", good, other_length, kOther},
        {"source with other bytes", good, other_bytes, kOther},
        {"copy from the target before any output", patch("early_copy"), src, kDamaged},
        {"output one byte short", patch("short_output"), src, kDamaged},
        {"action cut off by the footer", reseal(cut_action), src, kDamaged},
        {"nine-byte action number", hand_patch(src, tgt, tgt.size(), nine_action), src, kDamaged},
        {"read past the patch data", hand_patch(src, tgt, tgt.size(), target_read), src, kDamaged},
    };
    for (const Case& c : cases) {
        Outcome o = patch_with(c.patch, c.source);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }

    // Language is global state, so it is set back to English at the end for the other tests.
    kiln::set_language(kiln::Language::pt);
    Outcome o = patch_with(good, other_bytes);
    EXPECT_EQ(o.error, "o patch é para outra versão desse arquivo (o original não confere)");
    o = patch_with(flipped, src);
    EXPECT_EQ(o.error, "o patch está danificado (CRC)");
    kiln::set_language(kiln::Language::en);
}

// Offsets far outside the source or the output, as a hostile patch would give them.
TEST(Bps, HugeOffsetsAreRefused) {
    kiln::set_language(kiln::Language::en);
    // A 64-byte source and a target equal to its first 8 bytes.
    Bytes src = generated(1, 64), tgt(src.begin(), src.begin() + 8);
    struct Case {
        const char* what;
        // action is (length - 1) << 2 | type, so 7 << 2 means 8 bytes. offset is |delta| << 1 |
        // sign, relative to the copy position that starts at 0. So (1 << 1) | 1 is -1, and 63 << 1
        // starts at the last byte, with 8 bytes to copy.
        uint64_t action, offset;
    } cases[] = {
        {"source copy forward past the end", (7u << 2) | 2, 200u << 1},
        {"source copy backwards below 0", (7u << 2) | 2, (1u << 1) | 1},
        {"source copy at the last byte", (7u << 2) | 2, 63u << 1},
        {"target copy far forward", (7u << 2) | 3, uint64_t(1) << 50},
        {"source read longer than the target", (8u << 2) | 0, 0},
    };
    for (const Case& c : cases) {
        Bytes actions;
        put_number(actions, c.action);
        // Only the copy types 2 and 3 carry an offset number.
        if ((c.action & 3) >= 2) put_number(actions, c.offset);
        Outcome o = patch_with(hand_patch(src, tgt, tgt.size(), actions), src);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.error, kDamaged) << c.what;
    }
}

}  // namespace
