// The translation frame: function text, branch and call forms, endings, hooks.
#include "support.h"
#include "translator.h"

using namespace recomp;

namespace {

constexpr uint32_t kBase = 0x02000000;

Function fn(uint32_t addr, uint32_t size, const char* name, bool thumb = false) {
    return Function{addr, size, thumb, name, "", false, addr + size};
}

// main: [0x02000000, 0x02000100) of ARM words `words` (the rest BX LR); ov001 elsewhere.
Program make_program(std::vector<uint32_t> words, std::vector<Function> funcs) {
    Program p;
    Module m;
    m.name = "main";
    m.base = kBase;
    words.resize(0x40, 0xE12FFF1E);
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) m.image.push_back(uint8_t(w >> (8 * i)));
    m.functions = std::move(funcs);
    p.modules.push_back(std::move(m));
    Module ov;
    ov.name = "ov001";
    ov.base = 0x02200000;
    ov.image.assign(0x20, 0);
    ov.functions.push_back(fn(0x02200000, 0x20, "ovf"));
    p.modules.push_back(std::move(ov));
    return p;
}

TEST(Frame, BranchAndCallForms) {
    // f: [0x000, 0x010), g: [0x040, 0x080); offsets from kBase.
    Program p = make_program({0x0A000000, 0xEAFFFFFD, 0xE1A00000, 0xE12FFF1E},
                             {fn(kBase, 0x10, "f"), fn(kBase + 0x40, 0x40, "g"),
                              fn(kBase + 0x80, 0x10, "t", true)});
    Stats s;
    const Module& m = p.modules[0];
    Translator t(p, m, m.functions[0], s);
    t.explore();  // BEQ +8 and B +0 label +8 and +0; +12 is explored but carries no label
    t.cur = kBase + 4;
    struct Case { uint32_t target; bool thumb; const char* text; };
    const Case cases[] = {
        {kBase, false, "{ if (--c.budget < 0) poll(c); goto L_02000000; }"},
        {kBase + 8, false, "goto L_02000008;"},
        {kBase + 12, false, "{ KILN_JUMP(0x0200000Cu); }"},  // no label: no goto
        {kBase + 0x40, false, "KILN_TAIL(fn_main_02000040);"},
        {kBase + 0x44, false, "{ KILN_JUMP(0x02000044u); }"},
        {kBase + 0x81, true, "KILN_TAIL(fn_main_02000080);"},
        {kBase + 0x84, true, "{ KILN_JUMP(0x02000085u); }"},
        {kBase, true, "KILN_TAIL(fn_main_02000000);"},  // other state: never a goto
        {0x02200000, false, "{ KILN_JUMP(0x02200000u); }"},  // overlay
        {0x03000000, false, "{ KILN_JUMP(0x03000000u); }"},
    };
    for (const Case& k : cases) EXPECT_EQ(t.branch_to(k.target, k.thumb), k.text) << std::hex << k.target;
    using Targets = std::set<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(s.call_targets, (Targets{{"main", kBase + 12}, {"main", kBase + 0x44}, {"main", kBase + 0x85}}));

    t.cur = kBase + 8;  // to itself: polls like any backward jump
    EXPECT_EQ(t.branch_to(kBase + 8, false), "{ if (--c.budget < 0) poll(c); goto L_02000008; }");

    s.call_targets.clear();
    EXPECT_EQ(t.call_to(kBase + 0x40, false, kBase + 8), "{ c.r[14] = 0x02000008u; KILN_CALL(fn_main_02000040); }");
    EXPECT_EQ(t.call_to(kBase, false, kBase + 8), "{ c.r[14] = 0x02000008u; KILN_CALL(fn_main_02000000); }");
    EXPECT_EQ(t.call_to(kBase + 0x84, true, kBase + 8),
              "{ c.r[14] = 0x02000008u; KILN_CALL_INDIRECT(0x02000085u); }");
    EXPECT_EQ(t.call_to(0x02200000, false, 0x1234),
              "{ c.r[14] = 0x00001234u; KILN_CALL_INDIRECT(0x02200000u); }");
    EXPECT_EQ(s.call_targets, (Targets{{"main", kBase + 0x85}}));

    EXPECT_EQ(t.jump_indirect("c.r[3]"), "KILN_JUMP(c.r[3]);");
    EXPECT_EQ(t.reg(3, 0), "c.r[3]");
    EXPECT_EQ(t.reg(15, kBase + 8), "0x02000008u");
    EXPECT_EQ(t.unhandled(kBase, "arm cdp"), "unhandled(c, 0x02000000u, \"arm cdp\");");
    t.unhandled(kBase + 4, "arm cdp");
    EXPECT_EQ(s.unhandled, 2u);
    EXPECT_EQ(s.reasons["arm cdp"], 2u);
    EXPECT_EQ(label(0x0200ABCD), "L_0200abcd");
    EXPECT_EQ(wrap_cond(14, "x;"), "x;");
    EXPECT_EQ(wrap_cond(0, "x;"), "if (c.z) x;");
    EXPECT_EQ(wrap_cond(13, "x;"), "if ((c.z || c.n != c.v)) x;");
}

TEST(Frame, DirectCallOfSetjmpTakesTheJumpPointInTheCaller) {
    std::vector<Function> funcs = {fn(kBase, 0x10, "f"), fn(kBase + 0x40, 0x10, "setjmp"),
                                   fn(kBase + 0x80, 0x10, "longjmp")};
    funcs[1].hle = "setjmp";
    funcs[2].hle = "longjmp";
    Program p = make_program({}, funcs);
    Stats s;
    const Module& m = p.modules[0];
    Translator t(p, m, m.functions[0], s);
    EXPECT_EQ(t.call_to(kBase + 0x40, false, kBase + 8), "{ c.r[14] = 0x02000008u; KILN_SETJMP(fn_main_02000040); }");
    EXPECT_EQ(t.call_to(kBase + 0x80, false, kBase + 8), "{ c.r[14] = 0x02000008u; KILN_CALL(fn_main_02000080); }");
    // a tail call cannot come back into this frame: an ordinary one
    EXPECT_EQ(t.branch_to(kBase + 0x40, false), "KILN_TAIL(fn_main_02000040);");
}

// The veneers the GNU linker puts between the two states or in front of a far callee. A call of
// one leading to a hooked function is a call of that function (setjmp's form included); other
// veneers, and code that only resembles one, stay calls of the veneer.
TEST(Frame, CallThroughAVeneerOfAHookedFunction) {
    REQUIRE_CROSS_TOOLS();
    auto dir = test::scratch_dir();
    auto bytes = test::assemble(dir, "veneers", R"(
        caller:      bx lr
        setjmp:      bx lr
        plain:       bx lr
        .thumb
        .thumb_func
        thumb_hook:  bx lr
        .align 2
        t_b:         bx pc
                     nop
        .arm
                     b setjmp
        .thumb
        t_ldr_pc:    bx pc
                     b t_ldr_pc
        .arm
                     ldr pc, [pc, #-4]
                     .word setjmp
        .thumb
        t_ldr_ip:    bx pc
                     nop
        .arm
                     ldr ip, [pc]
                     bx ip
                     .word thumb_hook
        a_ldr_pc:    ldr pc, [pc, #-4]
                     .word thumb_hook
        a_ldr_ip:    ldr ip, [pc]
                     bx ip
                     .word setjmp
        .thumb
        t_plain:     bx pc
                     nop
        .arm
                     b plain
        a_b:         b setjmp
        a_wrong:     ldr pc, [pc, #-4]
                     .word setjmp + 1
        hooked:      ldr pc, [pc, #-4]
                     .word setjmp
        .thumb
                     nop
        t_odd:       bx pc
        .arm
                     b setjmp
    )");
    ASSERT_FALSE(bytes.empty());
    auto symbols = test::symbols(dir, "veneers");
    auto at = [&](const char* name) { return symbols.at(name) & ~1u; };
    Program p;
    Module m;
    m.name = "main";
    m.base = kBase;
    m.image = bytes;
    m.functions = {fn(at("caller"), 4, "caller"), fn(at("setjmp"), 4, "setjmp"), fn(at("plain"), 4, "plain"),
                   fn(at("thumb_hook"), 2, "thumb_hook", true), fn(at("hooked"), 8, "hooked")};
    m.functions[1].hle = "setjmp";
    m.functions[3].hle = "aeabi_dmul";
    m.functions[4].hle = "foo";
    p.modules.push_back(std::move(m));
    Stats s;
    Translator t(p, p.modules[0], p.modules[0].functions[0], s);
    std::string setjmp = "KILN_SETJMP(" + symbol_for(p.modules[0], p.modules[0].functions[1]) + ");";
    std::string hook = "KILN_CALL(" + symbol_for(p.modules[0], p.modules[0].functions[3]) + ");";
    auto indirect = [](uint32_t v) { return "KILN_CALL_INDIRECT(" + hex32(v) + ");"; };
    struct Case { const char* name; bool thumb; std::string text; };
    const Case cases[] = {
        {"t_b", true, setjmp},
        {"t_ldr_pc", true, setjmp},
        {"t_ldr_ip", true, "c.r[12] = " + hex32(at("thumb_hook") | 1) + "; " + hook},
        {"a_ldr_pc", false, hook},
        {"a_ldr_ip", false, "c.r[12] = " + hex32(at("setjmp")) + "; " + setjmp},
        {"t_plain", true, indirect(at("t_plain") | 1)},   // no hook behind it
        {"t_b", false, indirect(at("t_b"))},             // entered in the other state
        {"a_b", false, indirect(at("a_b"))},             // a plain ARM B is no veneer
        {"a_wrong", false, indirect(at("a_wrong"))},     // its target's state is not setjmp's
        {"hooked", false, "KILN_CALL(" + symbol_for(p.modules[0], p.modules[0].functions[4]) + ");"},  // a hook of its own
        {"t_odd", true, indirect(at("t_odd") | 1)},      // BX PC from a halfword: no ARM code at +4
    };
    for (const Case& k : cases)
        EXPECT_EQ(t.call_to(at(k.name), k.thumb, 0x1234), "{ c.r[14] = 0x00001234u; " + k.text + " }") << k.name;
    // a tail call through a veneer needs no host frame of its own: the veneer runs as it is
    EXPECT_EQ(t.branch_to(at("t_b"), true), "{ KILN_JUMP(" + hex32(at("t_b") | 1) + "); }");
}

TEST(Frame, CallFromMainIntoOverlayIsNotRecorded) {
    Program p = make_program({}, {fn(kBase, 0x10, "f")});
    // An overlay resolves only for its own code; the main program cannot see it.
    p.modules[1].base = 0x02000000 + 0x1000;
    Stats s;
    Translator t(p, p.modules[0], p.modules[0].functions[0], s);
    EXPECT_EQ(t.call_to(kBase + 0x1000, false, 4), "{ c.r[14] = 0x00000004u; KILN_CALL_INDIRECT(0x02001000u); }");
    EXPECT_TRUE(s.call_targets.empty());
    Translator o(p, p.modules[1], p.modules[1].functions[0], s);
    EXPECT_EQ(o.call_to(kBase, false, 4), "{ c.r[14] = 0x00000004u; KILN_CALL(fn_main_02000000); }");
}

TEST(Frame, WholeFunctionTexts) {
    // a: nop, bne +8 (conditional, falls through), then b: starts right after.
    // c: nop, beq c, then a gap (its range is longer than what it reaches).
    Program p = make_program(
        {0xE1A00000, 0x1A000000, 0xE12FFF1E, 0, 0xE1A00000, 0x0AFFFFFD, 0xEAFFFFFE, 0xE12FFF1E},
        {fn(0x01000000, 8, "unreadable"), fn(kBase, 8, "a"), fn(kBase + 8, 4, "b"),
         fn(kBase + 0x10, 0x10, "c"), Function{kBase + 0x60, 0, false, "lost", "", true, 0}});
    p.modules[0].functions[1].hle = "foo";
    const Module& m = p.modules[0];
    auto text_of = [&](uint32_t addr, Stats& s) {
        Translator t(p, m, *m.function_at(addr), s);
        return t.translate();
    };
    Stats s;
    std::string a = text_of(kBase, s);
    EXPECT_EQ(a.substr(0, a.find("    /*")),
              "// a (arm)\n"
              "void fn_main_02000000(kiln::Cpu& c) {\n"
              "    kiln::hle_foo(c, &orig_fn_main_02000000);\n"
              "}\n\n"
              "void orig_fn_main_02000000(kiln::Cpu& c) {\n"
              "    using namespace kiln;\n"
              "    KILN_ENTER(0x02000000u);\n");
    EXPECT_NE(a.find("    /* 02000000: e1a00000 */ "), std::string::npos);
    EXPECT_NE(a.find("\n    /* 02000004: 1a000000 */ "), std::string::npos);
    // Runs on into b, which starts right after the explored code.
    EXPECT_TRUE(a.ends_with("\n    KILN_TAIL(fn_main_02000008);\n    KILN_END();\n    KILN_TAIL_TO(fn_main_02000008);\n}\n\n")) << a;
    EXPECT_EQ(s.hooks, (std::set<std::string>{"foo"}));
    EXPECT_EQ(s.functions, 1u);
    EXPECT_EQ(s.instructions, 2u);

    std::string c = text_of(kBase + 0x10, s);
    EXPECT_NE(c.find("\nL_02000010:;\n    /* 02000010: e1a00000 */ "), std::string::npos) << c;
    EXPECT_NE(c.find("\nL_02000018:;\n    /* 02000018: eafffffe */ "), std::string::npos) << c;

    Stats z;
    EXPECT_EQ(text_of(kBase + 0x60, z),
              "// lost (arm)\n"
              "void fn_main_02000060(kiln::Cpu& c) {\n"
              "    using namespace kiln;\n"
              "    KILN_ENTER(0x02000060u);\n"
              "    unhandled(c, 0x02000060u, \"entry outside any function\");\n"
              "    KILN_END();\n"
              "}\n\n");
    EXPECT_EQ(z.unhandled, 1u);
    EXPECT_EQ(z.reasons["entry outside any function"], 1u);
    EXPECT_EQ(text_of(0x01000000, z),
              "// unreadable (arm)\n"
              "void fn_main_01000000(kiln::Cpu& c) {\n"
              "    using namespace kiln;\n"
              "    KILN_ENTER(0x01000000u);\n"
              "    KILN_END();\n"
              "}\n\n");
}

TEST(Frame, FallingOffIntoAGap) {
    // f reaches only its first two words (the second a conditional branch back), then a gap.
    Program p = make_program({0xE1A00000, 0x1AFFFFFD, 0, 0}, {fn(kBase, 4 * 2, "f"), fn(kBase + 12, 4, "g")});
    Stats s;
    Translator t(p, p.modules[0], p.modules[0].functions[0], s);
    std::string text = t.translate();
    EXPECT_TRUE(text.ends_with("\n    unhandled(c, 0x02000008u, \"fell off function end\");\n    KILN_END();\n}\n\n")) << text;
    EXPECT_EQ(s.reasons["fell off function end"], 1u);
}

}  // namespace
