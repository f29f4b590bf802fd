// Exploration: reachable instructions, labels, jump tables and the saves-LR test, on code
// assembled by the ARM cross assembler.
#include "support.h"
#include "translator.h"

using namespace recomp;

namespace {

// Load address of the single module. Every expected address below is kBase or a label plus a byte
// offset; for example, kBase + 8 is the third ARM word.
constexpr uint32_t kBase = 0x02000000;

// One module "main" holding the assembled code; one function per (start, end) label pair.
struct Code {
    Program program;
    // Counters shared by the Translators of one Code. Tests read unhandled and call_targets from
    // here after translate().
    Stats stats;
    // Label name to address, read from the assembled object. build() and at() look names up with
    // map::at, which throws for a label the source does not define.
    std::map<std::string, uint32_t> sym;

    // Assembles the source in a fresh scratch directory and wraps the bytes as module main at
    // kBase. Each pair names a start label and an end label, and an empty end runs to the image's
    // end. With no pairs, one function covers _start to the end. Returns false only when assembly
    // yields no bytes. Every function gets the same thumb flag.
    bool build(const std::string& source, std::vector<std::pair<std::string, std::string>> funcs = {},
               bool thumb = false) {
        auto dir = test::scratch_dir();
        auto bytes = test::assemble(dir, "code", source);
        if (bytes.empty()) return false;
        sym = test::symbols(dir, "code");
        Module m;
        m.name = "main";
        m.base = kBase;
        m.image = bytes;
        if (funcs.empty()) funcs.push_back({"_start", ""});
        for (auto& [start, end] : funcs) {
            Function f;
            f.addr = sym.at(start);
            // Example: a 0x20-byte image and an empty end give f.end = 0x02000020 and, for a start
            // at kBase, a size of 0x20.
            f.end = end.empty() ? kBase + uint32_t(bytes.size()) : sym.at(end);
            f.size = f.end - f.addr;
            f.thumb = thumb;
            f.name = start;
            m.functions.push_back(f);
        }
        // Each call appends a module, while mod() always reads the first. So one Code is built
        // once, and the loops below make a new Code for each case.
        program.modules.push_back(std::move(m));
        return true;
    }
    const Module& mod() const { return program.modules[0]; }
    // Returns a Translator that has already run explore() over function i. Tests that need an
    // unexplored Translator, or want translate(), construct one directly.
    Translator explored(size_t i = 0) {
        Translator t(program, mod(), mod().functions[i], stats);
        t.explore();
        return t;
    }
    uint32_t at(const std::string& name) const { return sym.at(name); }
};

// Yields the keys in ascending order, as std::map iterates, so the result compares directly with a
// sorted expected list.
std::vector<uint32_t> keys(const std::map<uint32_t, uint32_t>& m) {
    std::vector<uint32_t> out;
    for (auto& [k, v] : m) out.push_back(k);
    return out;
}

// Function 0 runs from _start to end_f and function 1 from far to the image's end, so b far leaves
// function 0.
TEST(Explore, ReturnsBranchesAndManualCalls) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
        cmp r0, #0
        bxne lr              @ conditional: falls through
        b far                @ leaves the function: no successor
    dead:
        mov r0, #1
    far_in:
        mov lr, pc
        bx r3                @ manual call: falls through
        mov lr, pc
        mov pc, r4           @ manual call by MOV PC
        add lr, pc, #0
        bx r5                @ manual call by ADD LR, PC, #0
        mov lr, pc
        bx lr                @ BX LR is a return, not a call
    after_ret:
        nop
    end_f:
    far:
        bx lr
    )", {{"_start", "end_f"}, {"far", ""}}));
    Translator t = c.explored();
    // Offsets 0, 4 and 8 are cmp, bxne and b far. bxne falls through to the b, and nothing after
    // it is reached.
    std::vector<uint32_t> want = {kBase, kBase + 4, kBase + 8};
    EXPECT_EQ(keys(t.insns), want);  // b far ends the path; dead code is left out
    // Nothing branches to an address inside function 0, so no label is needed.
    EXPECT_TRUE(t.labels.empty());

    // A fresh, unexplored Translator checks arm_flow and is_manual_call word by word, so these
    // checks do not rest on exploration having reached the words.
    Translator u(c.program, c.mod(), c.mod().functions[0], c.stats);
    for (uint32_t a = c.at("far_in"); a < c.at("after_ret"); a += 4) {
        uint32_t w = *c.mod().read32(a);
        // The masks clear the condition field and the register number, matching the ARM BX Rm and
        // MOV PC, Rm forms of any condition and register.
        bool is_jump = (w & 0x0FFFFFF0) == 0x012FFF10 || (w & 0x0FFFFFF0) == 0x01A0F000;
        if (!is_jump) continue;
        // Only the final pair, MOV LR, PC then BX LR, is a return. Every earlier jump in the range
        // follows a write of LR and must fall through as a manual call.
        bool last = a + 4 == c.at("after_ret");
        EXPECT_EQ(u.arm_flow(a, w).falls_through, !last) << std::hex << a;
        EXPECT_EQ(u.is_manual_call(a), !last) << std::hex << a;
    }
}

TEST(Explore, ConditionalPairIsNotAManualCall) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
        moveq lr, pc
        bx r3
        mov lr, pc
        bxeq r3
        mov lr, pc
    )"));
    Translator t(c.program, c.mod(), c.mod().functions[0], c.stats);
    // MOVEQ followed by an unconditional BX: the pair's conditions differ, so the BX is a plain
    // jump with no fall-through.
    EXPECT_FALSE(t.is_manual_call(kBase + 4));
    EXPECT_FALSE(t.arm_flow(kBase + 4, *c.mod().read32(kBase + 4)).falls_through);
    // Here the link write is unconditional but the jump is BXEQ, again a mismatch of conditions.
    EXPECT_FALSE(t.is_manual_call(kBase + 12));
    EXPECT_TRUE(t.arm_flow(kBase + 12, *c.mod().read32(kBase + 12)).falls_through);  // conditional
    EXPECT_FALSE(t.is_manual_call(kBase));  // nothing readable before the image
}

TEST(Explore, PairUnderOneConditionIsAManualCall) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
        cmp r0, #0
        movne lr, pc
        bxne r0
        addgt lr, pc, #0
        movgt pc, r3
        moveq lr, pc
        movne pc, r3
        bx lr
    )"));
    Translator t = c.explored();
    // BXNE after MOVNE at +8, and MOVGT after ADDGT at +16, share their pair's condition. Each is
    // a call that continues at the next word and lists no successor of its own.
    for (uint32_t a : {kBase + 8, kBase + 16}) {
        EXPECT_TRUE(t.is_manual_call(a)) << std::hex << a;
        Flow f = t.arm_flow(a, *c.mod().read32(a));
        EXPECT_TRUE(f.falls_through && f.successors.empty()) << std::hex << a;
    }
    EXPECT_FALSE(t.is_manual_call(kBase + 24));  // EQ, then NE: a conditional jump
    // All eight words are reached, since each call and the conditional jump at +24 fall through to
    // the next word.
    EXPECT_EQ(t.insns.size(), 8u);
}

// A return address set by hand before a jump makes the jump a call: exploration goes on where
// LR points, which gets a label when it is not the next word.
TEST(Explore, HandSetReturnAddressesAreReached) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
        adr lr, r1
        bx r3
        .word 0xE7F000F0     @ skipped: never explored
    r1: mov lr, pc
        ldr pc, [r2, #4]
        add lr, pc, #4
    j3: ldr pc, [r2, #4]
        .word 0xE7F000F0
    r3: ldr lr, =r4
    j4: b away
        .word 0xE7F000F0
    r4: mov lr, pc
        ldr pc, =away
        ldr lr, =away        @ LR set to another function: a tail jump
    j6: b away
        .word 0xE7F000F0
    end_f:
    away:
        bx lr
        .ltorg
    )", {{"_start", "end_f"}, {"away", ""}}));
    Translator t = c.explored();
    // Each of r1, r3 and r4 follows a marker word that exploration must skip. Each is reached only
    // through the LR set before a jump, so it needs a label.
    for (const char* skipped : {"r1", "r3", "r4"}) {
        EXPECT_TRUE(t.insns.count(c.at(skipped) - 4) == 0) << skipped;
        EXPECT_TRUE(t.labels.count(c.at(skipped))) << skipped;
    }
    // add lr, pc, #4 at r1 + 8 reads PC as r1 + 16 and sets LR to r1 + 20. That is r3, past j3 and
    // its marker word.
    EXPECT_EQ(t.manual_call_return(c.at("j3")), c.at("r3"));
    EXPECT_EQ(t.manual_call_return(c.at("j4")), c.at("r4"));
    // mov lr, pc at r1 reads PC as r1 + 8, the word right after the ldr pc at r1 + 4, so the call
    // returns to the next word.
    EXPECT_EQ(t.manual_call_return(c.at("r1") + 4), c.at("r1") + 8);
    EXPECT_EQ(t.manual_call_return(c.at("j6")), std::nullopt);
    EXPECT_TRUE(t.insns.count(c.at("j6")));
    EXPECT_EQ(t.insns.rbegin()->first, c.at("j6"));  // nothing past the tail jump
}

TEST(Explore, BranchIntoTheSecondHalfOfABlPairKeepsThePair) {
    REQUIRE_CROSS_TOOLS();
    // Data behind a call that never returns reads as BVC into the pair's second half; in the
    // second case a branch reaches that data before the pair is decoded.
    const char* const kSources[] = {
        R"(
        .thumb
        thumb_start:
            push {r4, lr}
        pair:
            bl helper
            cmp r0, #0
            bge ok
            bl helper
        pool:
            .short 0xD700 | ((((pair + 2) - (pool + 4)) >> 1) & 0xFF)
        ok:
            pop {r4, pc}
        helper:
            bx lr
        )",
        R"(
        .thumb
        thumb_start:
            cmp r0, #0
            beq pool
            adds r0, #1
            adds r0, #1
            adds r0, #1
        pair:
            bl helper
        ok:
            pop {r4, pc}
        pool:
            .short 0xD700 | ((((pair + 2) - (pool + 4)) >> 1) & 0xFF)
            b ok
        helper:
            bx lr
        )",
    };
    // Each source is built fresh in Thumb, with function 0 running from thumb_start up to helper.
    for (const char* source : kSources) {
        Code c;
        ASSERT_TRUE(c.build(source, {{"thumb_start", "helper"}, {"helper", ""}}, true));
        uint32_t pair = c.at("pair");
        // Guards the test's premise: the pool halfword must carry the 0xD7 high byte that its
        // .short expression sets.
        ASSERT_EQ(*c.mod().read16(c.at("pool")) >> 8, 0xD7u);
        Translator t(c.program, c.mod(), c.mod().functions[0], c.stats);
        std::string text = t.translate();
        // The BL at pair must stay one 4-byte instruction, with no separate instruction at pair +
        // 2, even though the pool word branches there.
        EXPECT_EQ(t.insns.count(pair), 1u);
        EXPECT_EQ(t.insns.at(pair), 4u);
        EXPECT_EQ(t.insns.count(pair + 2), 0u) << text;
        EXPECT_TRUE(t.insns.count(c.at("ok"))) << text;
        EXPECT_EQ(c.stats.unhandled, 0u) << text;  // no lone half, nothing falls off the pair
        EXPECT_TRUE(c.stats.call_targets.empty()) << text;  // and no entry to discover there
        // The branch into the pair's second half is emitted as a jump to pair + 2 with the Thumb
        // bit set, which is pair + 3.
        EXPECT_NE(text.find("{ KILN_JUMP(" + hex32(pair + 3) + "); }"), std::string::npos) << text;
    }
}

TEST(Explore, LdrJumpTables) {
    REQUIRE_CROSS_TOOLS();
    struct Case {
        const char* name;
        const char* prologue;  // what stands before the dispatch
        const char* dispatch;
        bool table;
    };
    // A table is expected only when the compare's flags reach the load, through its LS condition
    // or a BHI guard, on the register the load indexes, with neither flags nor index changed in
    // between. An unconditional load with no guard is no table.
    const Case cases[] = {
        {"ls", "cmp r0, #7", "ldrls pc, [pc, r0, lsl #2]", true},
        {"guarded", "cmp r0, #7\n bhi dflt", "ldr pc, [pc, r0, lsl #2]", true},
        {"load between", "cmp r0, #7\n ldr r1, [r2]", "ldrls pc, [pc, r0, lsl #2]", true},
        {"flags lost", "cmp r0, #7\n adds r1, r1, #1\n bhi dflt", "ldr pc, [pc, r0, lsl #2]", false},
        {"index lost", "cmp r0, #7\n bhi dflt\n mov r0, r2", "ldr pc, [pc, r0, lsl #2]", false},
        {"other reg", "cmp r1, #7", "ldrls pc, [pc, r0, lsl #2]", false},
        {"unconditional", "cmp r0, #7", "ldr pc, [pc, r0, lsl #2]", false},
    };
    for (const Case& k : cases) {
        Code c;
        // PC reads as dispatch + 8, so the index-scaled load reads the .word list that follows b
        // dflt. LS after cmp r0, #7 allows indices 0 to 7, one per word.
        ASSERT_TRUE(c.build(std::string(k.prologue) + "\n dispatch: " + k.dispatch + R"(
            b dflt
            .word c0, c1, c2, c3, c4, c5, c6, c7
        c0: mov r0, #0
        c1: mov r0, #1
        c2: mov r0, #2
        c3: mov r0, #3
        c4: mov r0, #4
        c5: mov r0, #5
        c6: mov r0, #6
        c7: mov r0, #7
        dflt: bx lr
        )")) << k.name;
        Translator t = c.explored();
        uint32_t d = c.at("dispatch");
        // b dflt skips the case bodies, so with no table none of them, c3 included, is explored.
        if (!k.table) {
            EXPECT_FALSE(t.switches.count(d)) << k.name;
            EXPECT_FALSE(t.insns.count(c.at("c3"))) << k.name;
            continue;
        }
        ASSERT_TRUE(t.switches.count(d)) << k.name;
        std::vector<uint32_t> want;
        for (int i = 0; i < 8; ++i) want.push_back(c.at("c" + std::to_string(i)));
        // The switch lists its targets in index order, c0 through c7.
        EXPECT_EQ(t.switches[d], want) << k.name;
        for (uint32_t a : want) {
            EXPECT_TRUE(t.labels.count(a) && t.insns.count(a)) << k.name;
        }
    }
}

// The middle word points at outside, past end_f in another function. The test expects neither a
// table nor any label, not even for c0.
TEST(Explore, LdrTableWithAWordOutsideIsNoTable) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
            cmp r0, #2
        dispatch:
            ldrls pc, [pc, r0, lsl #2]
            bx lr
            .word c0, outside, c0
        c0: bx lr
        end_f:
        outside:
            bx lr
    )", {{"_start", "end_f"}, {"outside", ""}}));
    Translator t = c.explored();
    EXPECT_TRUE(t.switches.empty());
    EXPECT_TRUE(t.labels.empty());
}

TEST(Explore, CaseCountsFromCompares) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
            cmp r0, #0x100
        d1: ldrls pc, [pc, r0, lsl #2]
            cmp r0, #0x3FC00000
        d2: ldrls pc, [pc, r0, lsl #2]
    )"));
    Translator t(c.program, c.mod(), c.mod().functions[0], c.stats);
    // cmp r0, #0x100 gives 256 and cmp r0, #0x3FC00000 gives 0x3FC00000: in both cases checked
    // here, the count equals the compared immediate.
    EXPECT_EQ(t.switch_case_count(c.at("d1"), 0), 256);
    EXPECT_EQ(t.switch_case_count(c.at("d2"), 0), 0x3FC00000);
    // A count the image cannot hold gives no table, at once.
    Flow f = t.arm_flow(c.at("d2"), *c.mod().read32(c.at("d2")));
    EXPECT_TRUE(f.successors.empty());
    EXPECT_TRUE(t.switches.empty());
}

TEST(Explore, AddJumpTables) {
    REQUIRE_CROSS_TOOLS();
    {
        // PC reads as d + 8, past the nop, and LSL #2 steps one word per index. The five B words
        // form the table and the nop after them ends it, giving d + 8 through d + 24.
        Code c;  // five B words, no compare
        ASSERT_TRUE(c.build(R"(
            d: add pc, pc, r0, lsl #2
               nop
               b x
               b x
               b x
               b x
               b x
               nop
            x: bx lr
        )"));
        Translator t = c.explored();
        uint32_t d = c.at("d");
        std::vector<uint32_t> want = {d + 8, d + 12, d + 16, d + 20, d + 24};
        EXPECT_EQ(t.switches[d], want);
    }
    struct Case { const char* name; const char* tail; int cases; };
    const Case cases[] = {
        {"straight line", "bx lr", 6},
        {"conditional end", "bxeq lr", 0},
    };
    for (const Case& k : cases) {
        Code c;
        // LSL #3 steps 8 bytes per index. The ten MOVs fill d + 8 to d + 44 and the tail sits at d
        // + 48. An unconditional bx lr there is the sixth case, d + 8 + 8 * 5, while a conditional
        // end gives no table.
        std::string body = "d: add pc, pc, r0, lsl #3\n nop\n";
        for (int i = 0; i < 10; ++i) body += " mov r1, #" + std::to_string(i) + "\n";
        body += std::string(" ") + k.tail + "\n bx lr\n";
        ASSERT_TRUE(c.build(body));
        Translator t = c.explored();
        uint32_t d = c.at("d");
        if (k.cases == 0) {
            EXPECT_TRUE(t.switches.empty()) << k.name;
            continue;
        }
        ASSERT_EQ(t.switches[d].size(), size_t(k.cases)) << k.name;
        for (int i = 0; i < k.cases; ++i) EXPECT_EQ(t.switches[d][i], d + 8 + 8 * i) << k.name;
    }
    {
        // Unrolled code past 64 words, entered at a scaled index (as libgcc's division
        // does): every word up to the terminator is a case.
        Code c;
        // add r3, r3, r3, lsl #1 triples the index and LSL #2 turns it into a word offset. From d
        // + 8, the 96 repeated words plus mov and bx lr make 98 cases, the last at d + 8 + 4 * 97.
        ASSERT_TRUE(c.build(R"(
               add r3, r3, r3, lsl #1
            d: addne pc, pc, r3, lsl #2
               nop
               .rept 32
               cmp r0, r1
               adc r2, r2, r2
               subcs r0, r0, r1
               .endr
               mov r0, r2
               bx lr
        )"));
        Translator t = c.explored();
        uint32_t d = c.at("d");
        ASSERT_EQ(t.switches[d].size(), 98u);
        EXPECT_EQ(t.switches[d][97], d + 8 + 4 * 97);
        // Every case must be both explored and labelled, since it is entered only through the
        // computed jump.
        for (uint32_t a : t.switches[d]) EXPECT_TRUE(t.insns.count(a) && t.labels.count(a));
        EXPECT_EQ(t.straight_line_cases(d, 4), -1);  // the 64-word rule alone finds none
    }
    {
        Code c;  // a branch as the very first word: no straight-line table
        // PC reads as d + 8, where b x is the first word.
        ASSERT_TRUE(c.build("d: add pc, pc, r0, lsl #3\n nop\n b x\n nop\n x: bx lr\n"));
        EXPECT_TRUE(c.explored().switches.empty());
    }
    {
        // The compare allows more cases than the function holds: no table, and no case is
        // left without an explored, labelled instruction.
        Code c;
        // cmp #0x3FC00000 allows far more cases than the three B words before x.
        ASSERT_TRUE(c.build(R"(
               cmp r0, #0x3FC00000
            d: addls pc, pc, r0, lsl #2
               b x
               b x
               b x
            x: bx lr
        )"));
        Translator t = c.explored();
        EXPECT_TRUE(t.switches.empty());
        // Any label made while weighing the table must still have an explored instruction behind
        // it.
        for (uint32_t l : t.labels) EXPECT_TRUE(t.insns.count(l)) << std::hex << l;
    }
    {
        Code c;  // cases that run past the function's end
        // From d + 8 the cases step by four and reach x at d + 16. That address is end_f, outside
        // the function.
        ASSERT_TRUE(c.build(R"(
               cmp r0, #4
            d: addls pc, pc, r0, lsl #2
               b x
               b x
               b x
            end_f:
            x: bx lr
               bx lr
        )", {{"_start", "end_f"}, {"x", ""}}));
        EXPECT_TRUE(c.explored().switches.empty());
    }
}

TEST(Explore, PcLiteralAndBxPcTargetsAreLabelled) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    // Both PC loads take back from a literal word. bx pc reads PC as its own address plus 8,
    // skipping the nop and landing on arm8.
    ASSERT_TRUE(c.build(R"(
            cmp r0, #0
            ldreq pc, =back
        back:
            subs r0, r0, #1
            ldrne pc, lit
            bx pc
            nop
        arm8:
            bx lr
        lit: .word back
    )"));
    Translator t = c.explored();
    EXPECT_TRUE(t.labels.count(c.at("back")));
    EXPECT_TRUE(t.labels.count(c.at("arm8")));
    EXPECT_TRUE(t.insns.count(c.at("arm8")));
}

TEST(Explore, SavesLr) {
    REQUIRE_CROSS_TOOLS();
    struct Case { const char* code; bool saves; };
    // A store of LR counts, even a conditional one to a non-stack address. Pushing only r4, or
    // loading LR, does not count.
    const Case cases[] = {
        {"stmfd sp!, {r4, lr}\n ldmfd sp!, {r4, pc}", true},
        {"str lr, [sp, #-4]!\n ldr pc, [sp], #4", true},
        {"strne lr, [r0]\n bx lr", true},
        {"stmfd sp!, {r4}\n ldmfd sp!, {r4}\n bx lr", false},
        {"ldr lr, [sp]\n bx lr", false},
    };
    for (const Case& k : cases) {
        Code c;
        ASSERT_TRUE(c.build(k.code));
        EXPECT_EQ(c.explored().saves_lr, k.saves) << k.code;
    }
}

TEST(Explore, ThumbLengthsAndFlow) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(R"(
        .thumb
        thumb_start:
            bl other           @ a 4-byte pair
            beq fwd
            swi 1
        fwd:
            cmp r0, #1
            bne thumb_start
            pop {r4, pc}
        other:
            bx lr
        half:
            .short 0xF000      @ a prefix followed by no suffix
            adds r0, r0, #0
            mov pc, r1
    )", {{"thumb_start", "other"}, {"other", "half"}, {"half", ""}}, true));
    Translator t = c.explored(0);
    uint32_t s = c.at("thumb_start");
    // The BL pair at s takes 4 bytes. Then come beq, swi, cmp at fwd, bne and pop at 2 bytes each.
    // other lies outside function 0 and is left out.
    std::map<uint32_t, uint32_t> want = {{s, 4}, {s + 4, 2}, {s + 6, 2}, {s + 8, 2}, {s + 10, 2}, {s + 12, 2}};
    EXPECT_EQ(t.insns, want);
    // fwd is the beq target, and s is the bne target back to the start.
    EXPECT_EQ(t.labels, (std::set<uint32_t>{c.at("fwd"), s}));
    EXPECT_TRUE(t.saves_lr);  // never computed for Thumb

    Translator h = c.explored(2);
    uint32_t hs = c.at("half");
    // The 0xF000 prefix with no suffix is taken as a 2-byte instruction, and exploration goes on
    // through adds to mov pc, r1.
    EXPECT_EQ(h.insns, (std::map<uint32_t, uint32_t>{{hs, 2}, {hs + 2, 2}, {hs + 4, 2}}));
    // mov pc, r1 is a computed jump with no fall-through.
    EXPECT_FALSE(h.thumb_flow(hs + 4, *c.mod().read16(hs + 4), 0).falls_through);
    EXPECT_FALSE(h.thumb_flow(hs, 0xDEFF, 0).falls_through);  // condition 1110
    EXPECT_TRUE(h.thumb_flow(hs, 0x4580, 0).falls_through);   // CMP hi register
}

// A Thumb BL to a label of its own function whose return address nothing reads is a jump: the
// far jumps of large functions. Any path from the target that may read LR keeps it a call.
TEST(Explore, ThumbBlWithAnUnusedReturnAddressIsAJump) {
    REQUIRE_CROSS_TOOLS();
    // Selects which text the BL must become, and whether its target is labelled and its next
    // instruction reached.
    enum Kind { kCall, kJump, kLoop };
    struct Case { const char* name; Kind kind; const char* body; };
    // Each body holds the BL (at bl_at) and its target (at target) after the prologue.
    const Case cases[] = {
        {"leaves by pop pc", kJump, "bl_at: bl target\n movs r0, #1\n bx lr\n target: adds r0, #2\n pop {r4, pc}"},
        {"loops back", kLoop, "target: subs r0, #1\n beq 1f\n bl_at: bl target\n 1: pop {r4, pc}"},
        {"both arms leave", kJump, "bl_at: bl target\n target: cmp r0, #0\n beq 1f\n pop {r4, pc}\n 1: movs r0, #3\n pop {r4, pc}"},
        {"calls first", kJump, "bl_at: bl target\n target: bl other\n pop {r4, pc}"},
        {"writes lr first", kJump, "bl_at: bl target\n target: swi 1\n mov lr, r3\n bx lr"},
        {"pops and bx", kJump, "bl_at: bl target\n movs r0, #1\n bx lr\n target: pop {r4}\n pop {r1}\n bx r1"},
        {"bx lr", kCall, "bl_at: bl target\n pop {r4, pc}\n target: bx lr"},
        {"mov pc, lr", kCall, "bl_at: bl target\n pop {r4, pc}\n target: movs r0, #1\n mov pc, lr"},
        {"pushes lr", kCall, "bl_at: bl target\n pop {r4, pc}\n target: push {lr}\n pop {pc}"},
        {"keeps lr", kCall, "bl_at: bl target\n pop {r4, pc}\n target: mov r3, lr\n bx r3"},
        {"adds to lr", kCall, "bl_at: bl target\n pop {r4, pc}\n target: add lr, r0\n pop {r4, pc}"},
        {"one arm returns", kCall, "bl_at: bl target\n pop {r4, pc}\n target: cmp r0, #0\n beq 1f\n pop {r4, pc}\n 1: bx lr"},
        {"bx of no pop", kCall, "bl_at: bl target\n pop {r4, pc}\n target: pop {r1}\n movs r0, #1\n bx r1"},
        {"branch to bx", kCall, "bl_at: bl target\n pop {r4, pc}\n target: pop {r1}\n b 1f\n 1: bx r1"},
        {"tail call", kCall, "bl_at: bl target\n pop {r4, pc}\n target: b other"},
        {"computed jump", kCall, "bl_at: bl target\n pop {r4, pc}\n target: mov pc, r3"},
        {"untranslated", kCall, "bl_at: bl target\n pop {r4, pc}\n target: bkpt 0\n pop {r4, pc}"},
        {"runs off the end", kCall, "bl_at: bl target\n pop {r4, pc}\n target: adds r0, #1"},
    };
    for (const Case& k : cases) {
        Code c;
        // Each body follows a push {r4, lr} prologue, and other comes right after it, so function
        // 0 ends where other begins.
        std::string source = std::string(".thumb\n thumb_start: push {r4, lr}\n") + k.body + "\n other: bx lr\n";
        ASSERT_TRUE(c.build(source, {{"thumb_start", "other"}, {"other", ""}}, true)) << k.name;
        Translator t(c.program, c.mod(), c.mod().functions[0], c.stats);
        std::string text = t.translate();
        uint32_t bl = c.at("bl_at"), target = c.at("target");
        // Every form first sets r14 to bl + 5: the address after the 4-byte BL, with the Thumb bit
        // set.
        std::string link = "{ c.r[14] = " + hex32(bl + 5) + "; ";
        // A call goes through KILN_CALL_INDIRECT to the target with the Thumb bit set. The looping
        // case decrements the budget and polls before its goto. A jump is a bare goto to the
        // target's label.
        std::string want = k.kind == kCall ? link + "KILN_CALL_INDIRECT(" + hex32(target | 1) + "); }"
                           : k.kind == kLoop ? link + "{ if (--c.budget < 0) poll(c); goto " + label(target) + "; } }"
                                             : link + "goto " + label(target) + "; }";
        EXPECT_NE(text.find(want), std::string::npos) << k.name << "\n" << text;
        EXPECT_EQ(t.labels.count(target), k.kind == kCall ? 0u : 1u) << k.name;
        // a call returns to the next instruction and makes an entry at its target
        EXPECT_EQ(c.stats.call_targets.count({"main", target | 1}), k.kind == kCall ? 1u : 0u) << k.name;
        // only a call comes back to the instruction after it
        if (k.kind == kCall) {
            EXPECT_TRUE(t.insns.count(bl + 4)) << k.name;
        } else if (k.kind == kJump && bl + 4 != target) {
            EXPECT_FALSE(t.insns.count(bl + 4)) << k.name;
        }
    }
}

// The function's own entry, and a function that starts at the target, are called whatever
// their code does.
TEST(Explore, ThumbBlToAFunctionStartStaysACall) {
    REQUIRE_CROSS_TOOLS();
    Code c;
    ASSERT_TRUE(c.build(".thumb\n thumb_start: push {r4, lr}\n bl inner\n bl thumb_start\n pop {r4, pc}\n"
                        " inner: pop {r4, pc}\n end:",
                        {{"thumb_start", "end"}, {"inner", "end"}}, true));
    // Both BLs target a function start, one of them the function's own entry. Each must stay a
    // KILN_CALL of that function's symbol, with no label made.
    Translator t(c.program, c.mod(), c.mod().functions[0], c.stats);
    std::string text = t.translate();
    for (uint32_t callee : {c.at("inner"), c.at("thumb_start")})
        EXPECT_NE(text.find("KILN_CALL(" + symbol_for(c.mod(), *c.mod().function_at(callee)) + "); }"), std::string::npos) << text;
    EXPECT_TRUE(t.labels.empty()) << text;
}

}  // namespace

// Every return compares the address it goes to with the one the function was entered to
// return to, whatever the code did to LR or to the stack word it pops, and so does the return
// after a tail call: each form, in code that keeps the entry LR and in code that changes it.
// No native return is left unchecked anywhere in the function.
TEST(Explore, EveryReturnIsChecked) {
    REQUIRE_CROSS_TOOLS();
    struct Case { const char* name; bool thumb; const char* to; const char* body; };
    const Case cases[] = {
        {"leaf bx lr", false, "c.r[14]", "ret_at: bx lr"},
        {"leaf mov pc, lr", false, "c.r[14] & ~3u", "movs r0, #1\n ret_at: mov pc, lr"},
        {"conditional leaf return", false, "c.r[14]", "cmp r0, #0\n ret_at: bxeq lr\n push {r4, lr}\n bl other\n pop {r4, pc}"},
        {"pop pc", false, "pc", "push {r4, lr}\n bl other\n ret_at: pop {r4, pc}"},
        {"after a conditional pop", false, "pc", "push {r4, lr}\n cmp r0, #0\n popeq {r4, pc}\n bl other\n ret_at: pop {r4, pc}"},
        {"pop lr, bx lr", false, "c.r[14]", "push {r4, lr}\n bl other\n pop {r4, lr}\n ret_at: bx lr"},
        {"frame pointer", false, "pc", "push {fp, lr}\n add fp, sp, #4\n sub sp, sp, #8\n bl other\n sub sp, fp, #4\n ret_at: pop {fp, pc}"},
        {"apcs frame", false, "pc", "mov ip, sp\n push {fp, ip, lr, pc}\n sub fp, ip, #4\n bl other\n ret_at: ldmdb fp, {fp, sp, pc}"},
        {"one-word pop", false, "v", "str lr, [sp, #-4]!\n bl other\n ret_at: ldr pc, [sp], #4"},
        {"lr kept in a register", false, "c.r[14]", "mov r4, lr\n bl other\n mov lr, r4\n ret_at: bx lr"},
        {"v4t pop and bx", false, "c.r[3]", "push {r4, lr}\n bl other\n pop {r4, lr}\n ldr r3, [sp], #4\n ret_at: bx r3"},
        {"adds to lr", false, "c.r[14]", "add lr, lr, #4\n ret_at: bx lr"},
        {"adds on one path", false, "c.r[14] & ~3u", "cmp r0, #0\n addne lr, lr, #4\n ret_at: mov pc, lr"},
        {"lr from a buffer", false, "c.r[14]", "ldmia r0!, {r4-r11, ip, sp, lr}\n movs r0, r1\n ret_at: bx lr"},
        {"lr of a later call", false, "c.r[14]", "bl other\n ret_at: bx lr"},
        {"pops a pushed register", false, "v", "str r0, [sp, #-4]!\n ret_at: ldr pc, [sp], #4"},
        {"saved lr overwritten", false, "pc", "push {r4, lr}\n str r0, [sp, #4]\n ret_at: pop {r4, pc}"},
        {"saved lr through a copy of sp", false, "pc", "push {r4, lr}\n mov r2, sp\n mov r1, #4\n str r3, [r2, r1]\n ret_at: pop {r4, pc}"},
        {"pops from the wrong slot", false, "v", "push {r4, lr}\n add sp, sp, #8\n ret_at: pop {pc}"},
        {"tail call after lr moved", false, "lr", "add lr, lr, #4\n ret_at: b other"},
        {"thumb leaf", true, "c.r[14]", "ret_at: bx lr"},
        {"thumb pop pc", true, "rd32(a)", "push {r4, lr}\n bl other\n ret_at: pop {r4, pc}"},
        {"thumb frame", true, "rd32(a)", "push {r7, lr}\n sub sp, #8\n add r7, sp, #0\n bl other\n mov sp, r7\n add sp, #8\n ret_at: pop {r7, pc}"},
        {"thumb v4t pop and bx", true, "c.r[1]", "push {r4, lr}\n bl other\n pop {r4}\n pop {r1}\n ret_at: bx r1"},
        {"thumb case helper", true, "c.r[14]", "push {r1}\n mov r1, lr\n lsrs r1, r1, #1\n lsls r1, r1, #1\n ldrb r1, [r1, r0]\n"
                                                " lsls r1, r1, #1\n add lr, lr, r1\n pop {r1}\n ret_at: bx lr"},
        {"thumb lr moved in", true, "c.r[14] | 1u", "push {r0, r1}\n mov r1, lr\n adds r1, r1, #2\n mov lr, r1\n pop {r0, r1}\n ret_at: mov pc, lr"},
        {"thumb pops a pushed register", true, "rd32(a)", "push {r0}\n ret_at: pop {pc}"},
        {"thumb lr popped from a register slot", true, "rd32(a)", "push {r4, lr}\n pop {r4}\n push {r0}\n ret_at: pop {pc}"},
        {"thumb saved lr through a moved copy of sp", true, "rd32(a)", "push {r4, lr}\n mov r2, sp\n adds r2, #4\n str r3, [r2]\n ret_at: pop {r4, pc}"},
        {"thumb tail call", true, "lr", "mov r3, lr\n adds r3, #4\n mov lr, r3\n ret_at: b other"},
    };
    // Counts occurrences of what in text. Overlapping hits are counted too, since each search
    // resumes one past the last hit.
    auto count_of = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (const Case& k : cases) {
        Code c;
        // Each case is entry's body, then end_f aligned to a word, so other, in its own function,
        // starts on a 4-byte boundary.
        std::string source = std::string(k.thumb ? ".thumb\n" : "") + "entry: " + k.body + "\n end_f: .align 2\n other: bx lr\n";
        ASSERT_TRUE(c.build(source, {{"entry", "end_f"}, {"other", ""}}, k.thumb)) << k.name;
        Translator t(c.program, c.mod(), c.mod().functions[0], c.stats);
        std::string text = t.translate();
        uint32_t ret = c.at("ret_at");
        char comment[16];
        std::snprintf(comment, sizeof comment, "/* %08x: ", ret);
        // Each translated instruction carries a comment holding its address. The line holding
        // ret_at's comment is the one checked.
        size_t at = text.find(comment);
        ASSERT_NE(at, std::string::npos) << k.name << "\n" << text;
        std::string line;
        // rfind finds the newline before the mark. With none, it returns npos, and adding 1 wraps
        // to 0, so the line starts at the beginning of the text.
        for (size_t i = text.rfind('\n', at) + 1; i < text.size() && text[i] != '\n'; ++i) line += text[i];
        // the return after a tail call is the callee's own, checked in KILN_TAIL where LR was changed
        std::string want = std::string(k.to) == "lr" ? "KILN_TAIL(" : std::string("KILN_RETURN(") + k.to + ");";
        EXPECT_NE(line.find(want), std::string::npos) << k.name << "\n" << line;
        // every way back to the native caller is a checked return, a computed jump or a tail call
        EXPECT_EQ(count_of(text, "return;"), 0u) << k.name << "\n" << text;
    }
}
