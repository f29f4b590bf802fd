// Manifest loading and the program model.
#include "program.h"
#include "support.h"

#include <stdexcept>

using namespace recomp;

namespace {

// Each test gets a fresh scratch directory holding two zero-filled images: main.bin of 0x100
// bytes, so a module based at 0x02000000 covers up to 0x02000100, and ov.bin of 0x40 bytes.
struct ManifestTest : ::testing::Test {
    test::fs::path dir;
    void SetUp() override {
        dir = test::scratch_dir();
        test::write_bytes(dir / "main.bin", std::vector<uint8_t>(0x100, 0));
        test::write_bytes(dir / "ov.bin", std::vector<uint8_t>(0x40, 0));
    }
    std::string img(const char* name) const { return (dir / name).string(); }
    // Each call overwrites the same m.tsv, so one test can load several manifests one after
    // another.
    Program load(const std::string& text) {
        test::write_file(dir / "m.tsv", text);
        return load_program((dir / "m.tsv").string());
    }
    // Returns the exception's message, or "(loaded)" when loading succeeds, so a case that should
    // fail but loads never matches its expected message.
    std::string error_of(const std::string& text) {
        try {
            load(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(loaded)";
    }
    // Fields are kind, name, base and image path, separated by tabs; the trailing newline lets
    // cases append further lines.
    std::string main_line() const { return "module\tmain\t0x02000000\t" + img("main.bin") + "\n"; }
};

TEST_F(ManifestTest, LoadsModulesFunctionsEntriesAndHooks) {
    std::string ov = "module\tov001\t0x02100000\t" + img("ov.bin") + "\n";
    // CR LF line ends, empty lines, out-of-order lines, three number syntaxes, extra fields.
    std::string text = main_line() + "\r\n" + "section\t1\t2\t.text\r\n" +
                       "func\t0x02000080\t0100\tarm\tsecond\r\n" +
                       "func\t0x02000000\t64\tthumb\tfirst\r\n" +
                       "entry\t0x02000010\tarm\tinner\r\n" + "entry\t0x02000040\tarm\tat_end\r\n" +
                       "entry\t0x020000d0\tthumb\tfirst\n" + ov +
                       "func\t0x02100000\t0x10\tThumb\tfirst\textra\tfields\n" +
                       "hle\tfirst\thook_a\n" + "hle\tfirst\thook_b\n" + "\n";
    // Functions come back sorted by address, not in manifest order, and the second hle line for
    // "first" replaces the first one.
    Program p = load(text);
    ASSERT_EQ(p.modules.size(), 2u);
    const Module& m = p.modules[0];
    EXPECT_EQ(m.name, "main");
    EXPECT_EQ(m.base, 0x02000000u);
    EXPECT_EQ(m.image.size(), 0x100u);
    ASSERT_EQ(m.sections.size(), 1u);
    EXPECT_EQ(m.sections[0].first, 1u);
    EXPECT_EQ(m.sections[0].name, ".text");
    struct Want { uint32_t addr, size, end; bool thumb, entry; const char* name; const char* hle; };
    // Sizes come from "64" (decimal) and "0100" (octal), both 0x40. The entry "inner" at 0x10 lies
    // inside "first", which ends at 0x40, so its size is 0x40 - 0x10 = 0x30. "at_end" sits exactly
    // on that exclusive end and gets size 0. 0x020000d0 lies past "second" (end 0x020000c0), so it
    // also gets size 0 and keeps that end. The hook attaches by name, including to the entry
    // called "first".
    const Want want[] = {
        {0x02000000, 0x40, 0x02000040, true, false, "first", "hook_b"},
        {0x02000010, 0x30, 0x02000040, false, true, "inner", ""},
        {0x02000040, 0, 0x02000040, false, true, "at_end", ""},
        {0x02000080, 0x40, 0x020000c0, false, false, "second", ""},
        {0x020000d0, 0, 0x020000c0, true, true, "first", "hook_b"},
    };
    ASSERT_EQ(m.functions.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const Function& f = m.functions[i];
        const Want& w = want[i];
        EXPECT_EQ(f.addr, w.addr) << i;
        EXPECT_EQ(f.size, w.size) << i;
        EXPECT_EQ(f.end, w.end) << i;
        EXPECT_EQ(f.thumb, w.thumb) << i;
        EXPECT_EQ(f.entry, w.entry) << i;
        EXPECT_EQ(f.name, w.name) << i;
        EXPECT_EQ(f.hle, w.hle) << i;
    }
    ASSERT_EQ(p.modules[1].functions.size(), 1u);
    EXPECT_FALSE(p.modules[1].functions[0].thumb);  // "Thumb" is not "thumb"
    // The hook also reaches a same-named function in another module.
    EXPECT_EQ(p.modules[1].functions[0].hle, "hook_b");
}

TEST_F(ManifestTest, ErrorMessages) {
    std::string bad_image = "module\tmain\t0\t" + img("missing.bin");
    struct Case { std::string text, message; };
    // Messages from std::stoul pass through unchanged, and 0x100000000 does not fit in 32 bits. A
    // func line before any module, a line with too few fields, a module name with a hyphen or a
    // leading digit, a repeated module and a 52-byte name are all rejected. Those messages echo
    // the line without its newline. A func and an entry at the same address also count as a
    // duplicate.
    const Case cases[] = {
        {main_line() + "modul\tx\t1\t2\n", "bad manifest line: modul\tx\t1\t2"},
        {main_line() + "func\t0x02000000\t\tarm\tf\n", "stoul: no conversion"},
        {main_line() + "func\t0x02000000\tzz\tarm\tf\n", "stoul: no conversion"},
        {main_line() + "func\t0x02000000\t0x100000000\tarm\tf\n", "stoul: out of range"},
        {main_line() + "func\t0x02000000\t99999999999999999999999\tarm\tf\n", "stoul: out of range"},
        {bad_image + "\n", "cannot open " + img("missing.bin")},
        {"func\t0x02000000\t4\tarm\tf\n", "bad manifest line: func\t0x02000000\t4\tarm\tf"},
        {main_line() + "func\t0x02000000\t4\tarm\n", "bad manifest line: func\t0x02000000\t4\tarm"},
        {main_line() + "entry\t0x02000000\tarm\n", "bad manifest line: entry\t0x02000000\tarm"},
        {main_line() + "hle\tf\n", "bad manifest line: hle\tf"},
        {main_line() + "hle\tf\tnot-an-id\n", "bad manifest line: hle\tf\tnot-an-id"},
        {"module\tma-in\t0\t" + img("main.bin") + "\n", "bad manifest line: module\tma-in\t0\t" + img("main.bin")},
        {"module\t9lives\t0\t" + img("main.bin") + "\n", "bad manifest line: module\t9lives\t0\t" + img("main.bin")},
        {main_line() + main_line(), "bad manifest line: " + main_line().substr(0, main_line().size() - 1)},
        {"module\t" + std::string(52, 'm') + "\t0\t" + img("main.bin") + "\n",
         "bad manifest line: module\t" + std::string(52, 'm') + "\t0\t" + img("main.bin")},
        {main_line() + "func\t0x02000000\t4\tarm\tf\nentry\t0x02000000\tarm\tg\n",
         "two functions at 0x02000000 in module main"},
        {main_line() + "func\t0x02000008\t4\tarm\tf\nfunc\t0x02000008\t8\tarm\tg\n",
         "two functions at 0x02000008 in module main"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
    // A name of 51 bytes still fits the symbol rule.
    EXPECT_EQ(error_of("module\t" + std::string(51, 'm') + "\t0\t" + img("main.bin") + "\n"), "(loaded)");
    // A manifest file that does not exist throws, rather than loading as empty.
    EXPECT_THROW(load_program((dir / "nope.tsv").string()), std::runtime_error);
    // An empty manifest loads, with no modules.
    EXPECT_EQ(error_of(""), "(loaded)");
}

TEST_F(ManifestTest, NumberSyntax) {
    struct Case { const char* text; uint32_t value; };
    const Case cases[] = {
        {"64", 64}, {"0x40", 64}, {"0X40", 64}, {"0100", 64}, {"  64", 64}, {"+64", 64},
        {"64abc", 64}, {"0x", 0}, {"08", 0}, {"-1", 0xFFFFFFFFu}, {"0xFFFFFFFF", 0xFFFFFFFFu},
    };
    // The prefix picks the base: "0x" means hex and a leading 0 means octal, so "08" stops after
    // "0" and gives 0, and "0x" alone also gives 0. Trailing junk is ignored, and "-1" wraps to
    // 0xFFFFFFFF.
    for (const Case& c : cases) {
        Program p = load(main_line() + "func\t0x02000000\t" + c.text + "\tarm\tf\n");
        EXPECT_EQ(p.modules[0].functions[0].size, c.value) << c.text;
    }
}

TEST_F(ManifestTest, EntriesTakeTheirHostsEnd) {
    // "inside" (0x10) lies in host [0x00, 0x40), so its size is 0x30 and its end 0x40. "at_end"
    // sits on the exclusive end, and "below" lies below the module base; both get size 0.
    Program p = load(main_line() + "entry\t0x02000010\tarm\tinside\n" +
                     "func\t0x02000000\t0x40\tarm\thost\n" + "entry\t0x02000040\tarm\tat_end\n" +
                     "entry\t0x01FFFFF0\tarm\tbelow\n");
    const Module& m = p.modules[0];
    ASSERT_EQ(m.functions.size(), 4u);
    EXPECT_EQ(m.functions[0].name, "below");
    EXPECT_EQ(m.functions[0].size, 0u);
    EXPECT_EQ(m.functions[2].name, "inside");
    EXPECT_EQ(m.functions[2].size, 0x30u);
    EXPECT_EQ(m.functions[2].end, 0x02000040u);
    EXPECT_EQ(m.functions[3].name, "at_end");
    EXPECT_EQ(m.functions[3].size, 0u);
}

TEST(Model, ReadsMarkBakedBytesAndCodeRanges) {
    Module m;
    m.base = 0x1000;
    m.image = {1, 2, 3, 4, 5, 6, 7, 8};
    // 0x0FFF is one byte below base; 0x1005 + 4 would run past the image end at 0x1008.
    EXPECT_FALSE(m.read32(0x0FFF));
    EXPECT_FALSE(m.read32(0x1005));
    // A failed read marks nothing.
    EXPECT_TRUE(m.baked.empty());
    // Little-endian: bytes 5, 6, 7, 8 at offsets 4..7 give 0x08070605.
    EXPECT_EQ(m.read32(0x1004), 0x08070605u);
    EXPECT_EQ(m.read32(0x1001), 0x05040302u);  // unaligned reads are plain
    EXPECT_EQ(m.read16(0x1006), 0x0807u);
    EXPECT_FALSE(m.read16(0x1007));
    // Successful reads covered offsets 4..7, 1..4 and 6..7, so bytes 1..7 are marked and byte 0 is
    // not.
    EXPECT_EQ(m.baked, (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1, 1}));

    Module r;
    r.base = 0x02000000;
    r.image.assign(0x200, 0);
    // 0x100..0x104 ends where f begins, so the two merge into one range 0x100..0x110.
    r.mark_baked(0x02000100, 4);  // touches the function below
    r.mark_baked(0x02000180, 2);
    r.functions.push_back({0x02000104, 0x0C, false, "f", "", false, 0x02000110});
    r.functions.push_back({0x020001F0, 0x40, false, "g", "", false, 0x02000230});  // clipped
    r.functions.push_back({0x01000000, 0x40, false, "h", "", false, 0x01000040});  // below base
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    // g is cut at the image end 0x02000200, and h, below base, yields no range at all.
    EXPECT_EQ(r.code_ranges(), (Ranges{{0x02000100, 0x02000110}, {0x02000180, 0x02000182},
                                       {0x020001F0, 0x02000200}}));
}

TEST(Model, NamesAndCallResolution) {
    // Always eight hex digits with an 0x prefix and u suffix, so zero pads fully.
    EXPECT_EQ(hex32(0x02000800), "0x02000800u");
    EXPECT_EQ(hex32(0), "0x00000000u");
    Program p;
    p.modules.resize(3);
    Module& main = p.modules[0];
    main.name = "main";
    main.base = 0x02000000;
    main.image.assign(0x1000, 0);
    main.functions.push_back({0x02000800, 4, false, "f", "", false, 0x02000804});
    Module& ov = p.modules[1];
    ov.name = "ov012";
    ov.base = 0x021A0000;
    ov.image.assign(0x100, 0);
    ov.functions.push_back({0x021A0000, 4, false, "g", "", false, 0x021A0004});
    Module& other = p.modules[2];  // also holds the overlay's range, but comes later
    other.name = "late";
    other.base = 0x021A0000;
    other.image.assign(0x100, 0);
    // The symbol is fn_, the module name and the lowercase address.
    EXPECT_EQ(symbol_for(main, main.functions[0]), "fn_main_02000800");
    EXPECT_EQ(symbol_for(ov, ov.functions[0]), "fn_ov012_021a0000");

    const Module* where = nullptr;
    // Calling from the overlay into main finds main's function and reports main through the
    // out-pointer.
    EXPECT_EQ(p.resolve_call(ov, 0x02000800, &where), &main.functions[0]);
    EXPECT_EQ(where, &main);
    // 0x02000804 lies in main's image but starts no function; the result is nullptr and no other
    // module is searched.
    EXPECT_EQ(p.resolve_call(main, 0x02000804), nullptr);      // inside itself: no other look
    EXPECT_EQ(p.resolve_call(main, 0x021A0000), nullptr);      // only overlays / later modules
    EXPECT_EQ(p.resolve_call(ov, 0x021A0000), &ov.functions[0]);
    EXPECT_EQ(p.resolve_call(main, 0x03000000), nullptr);
    // Lookup by name needs an exact match; a prefix finds nothing.
    EXPECT_EQ(p.module("ov012"), &ov);
    EXPECT_EQ(p.module("ov01"), nullptr);
}

TEST(Model, AddDiscoveredEntry) {
    Module m;
    m.base = 0x02000000;
    m.image.assign(0x100, 0);
    // With no functions there is no host, so nothing is added.
    EXPECT_FALSE(add_discovered_entry(m, 0x02000010, false));  // no functions
    m.functions.push_back({0x02000000, 0x40, false, "a", "", false, 0x02000040});
    m.functions.push_back({0x02000020, 0x20, false, "e", "", true, 0x02000040});
    m.functions.push_back({0x02000080, 0x10, false, "b", "", false, 0x02000090});
    EXPECT_FALSE(add_discovered_entry(m, 0x02000000, false));  // existing start
    EXPECT_FALSE(add_discovered_entry(m, 0x02000020, false));
    // A function's end is exclusive, so 0x40 lies in no host.
    EXPECT_FALSE(add_discovered_entry(m, 0x02000040, false));  // at the host's end
    EXPECT_FALSE(add_discovered_entry(m, 0x02000060, false));  // in no function
    // Both a and e cover 0x30 and both end at 0x40. The new entry is named sub_ plus the address
    // and takes the given state, with size 0x40 - 0x30 = 0x10. It is inserted in address order at
    // index 2, between e and b.
    EXPECT_TRUE(add_discovered_entry(m, 0x02000030, true));
    ASSERT_EQ(m.functions.size(), 4u);
    const Function& e = m.functions[2];
    EXPECT_EQ(e.addr, 0x02000030u);
    EXPECT_EQ(e.name, "sub_02000030");
    EXPECT_TRUE(e.entry);
    EXPECT_TRUE(e.thumb);
    EXPECT_EQ(e.size, 0x10u);
    EXPECT_EQ(e.end, 0x02000040u);
    // 0x84 lies inside b [0x80, 0x90); it lands after b at index 4.
    EXPECT_TRUE(add_discovered_entry(m, 0x02000084, false));
    EXPECT_EQ(m.functions[4].addr, 0x02000084u);
}

}  // namespace

namespace {

// Adding many entries at once gives exactly what adding them one by one gives.
TEST(Model, BatchOfEntriesMatchesSingleAdds) {
    Module m;
    m.base = 0x02000000;
    m.image.assign(0x10000, 0);
    uint32_t x = 12345;
    // A fixed linear congruential seed makes every run draw the same sequence; the shift drops the
    // weak low bits.
    auto next = [&] { x = x * 1103515245u + 12345u; return x >> 8; };
    // Functions of 0xC0 bytes start 0x100 to 0x1C0 apart, leaving gaps of 0x40 to 0x100. Roughly
    // one in five is already an entry.
    for (uint32_t a = 0x02000000; a < 0x02010000; a += 0x100 + (next() % 4) * 0x40)
        m.functions.push_back({a, 0xC0, false, "f", "", next() % 5 == 0, a + 0xC0});
    std::vector<std::pair<uint32_t, bool>> candidates;
    // Word-aligned addresses from 0x01FFFF00 to 0x020100FC, so some fall below the base, in gaps
    // or past the last function, each in a random state.
    for (int i = 0; i < 500; ++i) candidates.push_back({0x01FFFF00 + (next() % 0x10200 & ~3u), next() % 2 == 0});
    // An exact repeat, and the same address in the other state, test that the batch rejects later
    // adds at a start it already created, just as single adds do.
    candidates.push_back(candidates[3]);
    candidates.push_back({candidates[5].first, !candidates[5].second});
    // Both copies start identical, so any difference comes from the two add paths.
    Module one = m, batch = m;
    std::vector<uint32_t> singles;
    for (auto [a, t] : candidates)
        if (add_discovered_entry(one, a, t)) singles.push_back(a);
    // The batch returns the accepted addresses in candidate order, like the single adds.
    EXPECT_EQ(add_discovered_entries(batch, candidates), singles);
    ASSERT_EQ(one.functions.size(), batch.functions.size());
    for (size_t i = 0; i < one.functions.size(); ++i) {
        const Function &p = one.functions[i], &q = batch.functions[i];
        EXPECT_TRUE(p.addr == q.addr && p.size == q.size && p.thumb == q.thumb && p.name == q.name &&
                    p.entry == q.entry && p.end == q.end) << i;
    }
    // Guards against a sequence that accepts too few entries to mean anything.
    EXPECT_GT(singles.size(), 50u);
}

}  // namespace
