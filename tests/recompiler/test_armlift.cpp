// The armlift program end to end: command line, output files, discovery passes, rewrites.
#include "support.h"

#include <algorithm>
#include <regex>

namespace {

namespace fs = std::filesystem;
using test::arg;
using test::quote;
using test::run;

const std::string kArmlift = ARMLIFT_EXE;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A program of three code modules and one without functions, written to `dir`:
// main (406 functions at 0x02000000), ov001 (one function calling back into main) and data
// (seven functions with gaps, so seven code ranges).
struct Fixture {
    fs::path dir, manifest, out;
    std::map<std::string, uint32_t> sym;

    bool make() {
        dir = test::scratch_dir();
        manifest = dir / "manifest.tsv";
        out = dir / "gen";
        std::string main_src = R"(
        f0:     bl f1
                bl 0x02200000          @ only the overlay holds this: not recorded
                b mid                  @ into the middle of f2: a discovered entry
        f1:     bx lr
        f2:     mov r0, #1
        mid:    bx lr
        hooked: bx lr
        blob_data:
                add r0, pc, #0         @ points at blob_inner
                bx lr
        blob_inner:
                bx lr
        plain_adr:
                add r0, pc, #0         @ same, outside a blob_: no entry
                bx lr
                bx lr
        )";
        for (int i = 0; i < 400; ++i) main_src += "filler_" + std::to_string(i) + ": bx lr\n";
        main_src += "main_end:\n";
        auto main_bin = test::assemble(dir, "main", main_src);
        auto ov_bin = test::assemble(dir, "ov", "ovf: push {lr}\n bl 0x02000000\n pop {pc}\n", 0x02200000);
        std::string data_src;
        for (int i = 0; i < 7; ++i) data_src += "d" + std::to_string(i) + ": b .\n .word 0\n";
        auto data_bin = test::assemble(dir, "data", data_src, 0x02300000);
        if (main_bin.empty() || ov_bin.empty() || data_bin.empty()) return false;
        test::write_bytes(dir / "main.bin", main_bin);
        test::write_bytes(dir / "ov.bin", ov_bin);
        test::write_bytes(dir / "data.bin", data_bin);
        test::write_bytes(dir / "empty.bin", std::vector<uint8_t>(16, 0));
        sym = test::symbols(dir, "main");

        std::vector<std::pair<uint32_t, std::string>> funcs;
        for (auto& [name, addr] : sym)
            if (name[0] != '_' && name[0] != '$' && name[0] != '*' && name != "mid" && name != "blob_inner" && name != "main_end")
                funcs.push_back({addr, name});
        std::sort(funcs.begin(), funcs.end());
        char line[256];
        std::string text = "module\tmain\t0x02000000\t" + (dir / "main.bin").string() + "\n";
        for (size_t i = 0; i < funcs.size(); ++i) {
            uint32_t end = i + 1 < funcs.size() ? funcs[i + 1].first : sym.at("main_end");
            std::snprintf(line, sizeof line, "func\t0x%08x\t%u\tarm\t%s\n", funcs[i].first,
                          end - funcs[i].first, funcs[i].second.c_str());
            text += line;
        }
        text += "module\tov001\t0x02200000\t" + (dir / "ov.bin").string() + "\n";
        text += "func\t0x02200000\t12\tarm\tovf\n";
        text += "module\tempty\t0x02400000\t" + (dir / "empty.bin").string() + "\n";
        text += "module\tdata\t0x02300000\t" + (dir / "data.bin").string() + "\n";
        for (int i = 0; i < 7; ++i) {
            std::snprintf(line, sizeof line, "func\t0x%08x\t4\tarm\td%d\n", 0x02300000 + 8 * i, i);
            text += line;
        }
        text += "hle\thooked\tskip_it\n";
        test::write_file(manifest, text);
        return true;
    }
    test::Result lift() const { return test::run_program({kArmlift, arg(manifest), arg(out)}); }
};

TEST(Armlift, UsageAndStartErrors) {
    auto dir = test::scratch_dir();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b", "c"}}) {
        std::vector<std::string> argv = {kArmlift};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = test::run_program(argv);
        EXPECT_EQ(r.code, 2) << args.size();
        EXPECT_EQ(r.out, "usage: armlift <manifest.tsv> <output dir>\n") << args.size();
    }
    auto missing = dir / "none.tsv";
    auto r = test::run_program({kArmlift, arg(missing), arg(dir / "gen")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "error: cannot open " + missing.string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "gen"));

    test::write_file(dir / "bad.tsv", "modul\tx\n");
    r = test::run_program({kArmlift, arg(dir / "bad.tsv"), arg(dir / "gen")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "error: bad manifest line: modul\tx\n");

    test::write_file(dir / "empty.tsv", "");
    r = test::run_program({kArmlift, arg(dir / "empty.tsv"), arg(dir / "gen" / "deep")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "functions 0\ninstructions 0\nunhandled 0\nhle 0\n");
    EXPECT_EQ(test::read_file(dir / "gen" / "deep" / "registry.cpp"),
              "// Generated by armlift. Do not edit.\n#include \"funcs.h\"\n#include <kiln/registry.h>\n\n"
              "namespace {\n}  // namespace\n\nconst kiln::ModuleEntry kiln::kRecompModules[1] = {\n"
              "};\nconst uint32_t kiln::kRecompModuleCount = 0;\n");
}

TEST(Armlift, OutputFilesOfAProgram) {
    REQUIRE_CROSS_TOOLS();
    Fixture fx;
    ASSERT_TRUE(fx.make());
    auto r = fx.lift();
    ASSERT_EQ(r.code, 0) << r.out;
    // 406 manifest functions plus mid and blob_inner.
    EXPECT_EQ(r.out, "pass 1: 2 entries found inside functions\n"
                     "functions 416\ninstructions 423\nunhandled 0\nhle 1\n");
    EXPECT_EQ(test::read_file(fx.out / "stats.txt"), r.out.substr(r.out.find("\nfunctions ") + 1));

    std::set<std::string> files;
    for (auto& e : fs::directory_iterator(fx.out)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"main_0.cpp", "main_1.cpp", "ov001_0.cpp", "data_0.cpp",
                                            "funcs.h", "registry.cpp", "stats.txt"}));
    std::string c0 = test::read_file(fx.out / "main_0.cpp"), c1 = test::read_file(fx.out / "main_1.cpp");
    const std::string head = "// Generated by armlift. Do not edit.\n#include \"funcs.h\"\n\n";
    EXPECT_TRUE(c0.starts_with(head + "// f0 (arm)\nvoid fn_main_02000000(kiln::Cpu& c) {\n"));
    EXPECT_EQ(count_of(c0, "KILN_ENTER("), 400u);
    EXPECT_EQ(count_of(c1, "KILN_ENTER("), 8u);

    auto hex = [](uint32_t v) { char b[16]; std::snprintf(b, sizeof b, "%08x", v); return std::string(b); };
    uint32_t mid = fx.sym.at("mid"), inner = fx.sym.at("blob_inner"), hooked = fx.sym.at("hooked");
    // The final pass calls the discovered entry directly.
    EXPECT_NE(c0.find("KILN_TAIL(fn_main_" + hex(mid) + ");"), std::string::npos);
    EXPECT_NE(c0.find("// sub_" + hex(mid) + " (arm)\nvoid fn_main_" + hex(mid) + "(kiln::Cpu& c) {\n"),
              std::string::npos);
    EXPECT_NE(c0.find("// sub_" + hex(inner) + " (arm)\n"), std::string::npos);
    EXPECT_EQ(c0.find("// sub_" + hex(fx.sym.at("plain_adr") + 8)), std::string::npos);
    EXPECT_NE(c0.find("KILN_CALL_INDIRECT(0x02200000u); }"), std::string::npos);
    std::string sh = "fn_main_" + hex(hooked);
    EXPECT_NE(c0.find("// hooked (arm)\nvoid " + sh + "(kiln::Cpu& c) {\n    kiln::hle_skip_it(c, &orig_" + sh +
                      ");\n}\n\nvoid orig_" + sh + "(kiln::Cpu& c) {\n    using namespace kiln;\n    KILN_ENTER(0x" +
                      [&] { std::string s = hex(hooked); for (char& ch : s) ch = char(toupper(ch)); return s; }() +
                      "u);\n    /* " + hex(hooked) + ": e12fff1e */ { KILN_RETURN(c.r[14]); }\n    KILN_END();\n}\n\n"),
              std::string::npos) << c0.substr(0, 3000);
    EXPECT_NE(test::read_file(fx.out / "ov001_0.cpp").find("KILN_CALL(fn_main_02000000); }"), std::string::npos);

    std::string funcs = test::read_file(fx.out / "funcs.h");
    EXPECT_TRUE(funcs.starts_with("// Generated by armlift. Do not edit.\n#pragma once\n#include <kiln/guest.h>\n\n"
                                  "namespace kiln {\nvoid hle_skip_it(Cpu& c, GuestFn orig);\n}  // namespace kiln\n\n"
                                  "void fn_main_02000000(kiln::Cpu& c);\n"));
    EXPECT_NE(funcs.find("void " + sh + "(kiln::Cpu& c);\nvoid orig_" + sh + "(kiln::Cpu& c);\n"), std::string::npos);
    EXPECT_TRUE(funcs.ends_with("void fn_data_02300030(kiln::Cpu& c);\n"));
    EXPECT_EQ(funcs.find("empty"), std::string::npos);

    std::string reg = test::read_file(fx.out / "registry.cpp");
    EXPECT_NE(reg.find("const kiln::FuncEntry kFuncs_ov001[] = {\n    {0x02200000u, 0, &fn_ov001_02200000},\n};\n"
                       "const uint32_t kCode_ov001[] = {\n    0x02200000u, 0x0220000Cu,\n};\n"),
              std::string::npos) << reg;
    EXPECT_NE(reg.find("const uint32_t kCode_data[] = {\n"
                       "    0x02300000u, 0x02300004u, 0x02300008u, 0x0230000Cu, 0x02300010u, 0x02300014u, "
                       "0x02300018u, 0x0230001Cu, 0x02300020u, 0x02300024u, 0x02300028u, 0x0230002Cu,\n"
                       "    0x02300030u, 0x02300034u,\n};\n"),
              std::string::npos) << reg;
    uint32_t main_size = fx.sym.at("main_end") - 0x02000000;
    char rows[512];
    std::snprintf(rows, sizeof rows,
                  "}  // namespace\n\nconst kiln::ModuleEntry kiln::kRecompModules[] = {\n"
                  "    {\"main\", 0x02000000u, 0x%08Xu, kFuncs_main, 408, kCode_main, 1},\n"
                  "    {\"ov001\", 0x02200000u, 0x0000000Cu, kFuncs_ov001, 1, kCode_ov001, 1},\n"
                  "    {\"data\", 0x02300000u, 0x00000038u, kFuncs_data, 7, kCode_data, 7},\n"
                  "};\nconst uint32_t kiln::kRecompModuleCount = 3;\n",
                  main_size);
    EXPECT_TRUE(reg.ends_with(rows)) << reg.substr(reg.size() - 600);

    // Everything compiles against the SDK headers.
    for (const char* f : {"main_0.cpp", "main_1.cpp", "ov001_0.cpp", "data_0.cpp", "registry.cpp"}) {
        auto cc = run("g++ -std=c++20 -Wall -c -I " + quote(fx.out) + " -I " + quote(VK3_SDK_INCLUDE) + " " +
                      quote(fx.out / f) + " -o " + quote(fx.dir / (std::string(f) + ".o")));
        EXPECT_EQ(cc.code, 0) << f << "\n" << cc.out;
    }
}

TEST(Armlift, RerunRewritesNothingAndDropsStaleSources) {
    REQUIRE_CROSS_TOOLS();
    Fixture fx;
    ASSERT_TRUE(fx.make());
    ASSERT_EQ(fx.lift().code, 0);
    // Old time stamps make any rewrite visible, whatever the clock's resolution; whole seconds,
    // as that is all that mingw's last_write_time sets.
    const fs::file_time_type old =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    std::map<std::string, std::string> before;
    for (auto& e : fs::directory_iterator(fx.out)) {
        fs::last_write_time(e.path(), old);
        before[e.path().filename().string()] = test::read_file(e.path());
    }
    for (const char* stray : {"stray.cpp", "main_7.cpp", "keep.txt", "keep.h", "note.cpp.txt"})
        test::write_file(fx.out / stray, "x");
    ASSERT_EQ(fx.lift().code, 0);
    for (auto& [name, text] : before) {
        EXPECT_EQ(fs::last_write_time(fx.out / name), old) << name;
        EXPECT_EQ(test::read_file(fx.out / name), text) << name;
    }
    EXPECT_FALSE(fs::exists(fx.out / "stray.cpp"));
    EXPECT_FALSE(fs::exists(fx.out / "main_7.cpp"));
    EXPECT_TRUE(fs::exists(fx.out / "keep.txt"));
    EXPECT_TRUE(fs::exists(fx.out / "keep.h"));
    EXPECT_TRUE(fs::exists(fx.out / "note.cpp.txt"));

    // A changed file is rewritten, the others keep their stamps.
    test::write_file(fx.out / "main_1.cpp", "changed");
    fs::last_write_time(fx.out / "main_1.cpp", old);
    ASSERT_EQ(fx.lift().code, 0);
    EXPECT_EQ(test::read_file(fx.out / "main_1.cpp"), before["main_1.cpp"]);
    EXPECT_NE(fs::last_write_time(fx.out / "main_1.cpp"), old);
    EXPECT_EQ(fs::last_write_time(fx.out / "main_0.cpp"), old);
}

TEST(Armlift, FailedWritesEndTheRun) {
    REQUIRE_CROSS_TOOLS();
    Fixture fx;
    ASSERT_TRUE(fx.make());
    fs::create_directories(fx.out / "funcs.h");  // a folder where the file should go
    auto r = fx.lift();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "pass 1: 2 entries found inside functions\nerror: cannot write " + (fx.out / "funcs.h").string() + "\n");
    fs::remove(fx.out / "funcs.h");

    // A short write: files may grow to 4 KiB only (the size signal ignored, as it is inherited).
    if (!test_support::have_file_size_limit())
        return test_support::leave_out("a full disk: no per-process file size limit on this platform");
    fs::remove_all(fx.out);
    r = run("python3 -c 'import os, resource, signal, sys; signal.signal(signal.SIGXFSZ, signal.SIG_IGN); "
            "resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096)); os.execv(sys.argv[1], sys.argv[1:])' " +
            quote(kArmlift) + " " + quote(fx.manifest) + " " + quote(fx.out));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("error: cannot write " + (fx.out / "main_0.cpp").string() + "\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Whatever the words, the generated sources compile: forms without a translation become
// unhandled(...) statements. Each word is its own function, so every one is translated.
TEST(Armlift, ArbitraryWordsGiveCompilableCode) {
    auto dir = test::scratch_dir();
    uint32_t x = 0x2545F491;
    auto next = [&] { x ^= x << 13; x ^= x >> 17; x ^= x << 5; return x; };
    const int kWords = 3000;
    std::vector<uint8_t> arm, thumb;
    for (int i = 0; i < kWords; ++i) {
        uint32_t w = next();
        if (i % 4 == 0) w = (w & 0x0FFFFFFF) | 0xE0000000;  // more unconditional forms
        for (int b = 0; b < 4; ++b) arm.push_back(uint8_t(w >> (8 * b)));
        uint32_t t = next();
        for (int b = 0; b < 4; ++b) thumb.push_back(uint8_t(t >> (8 * b)));
    }
    test::write_bytes(dir / "arm.bin", arm);
    test::write_bytes(dir / "thumb.bin", thumb);
    std::string text = "module\tarm\t0x02000000\t" + (dir / "arm.bin").string() + "\n";
    char line[128];
    for (int i = 0; i < kWords; ++i) {
        std::snprintf(line, sizeof line, "func\t0x%08x\t4\tarm\tw%d\n", 0x02000000 + 4 * i, i);
        text += line;
    }
    text += "module\tthumb\t0x02100000\t" + (dir / "thumb.bin").string() + "\n";
    for (int i = 0; i < kWords; ++i) {
        std::snprintf(line, sizeof line, "func\t0x%08x\t4\tthumb\tt%d\n", 0x02100000 + 4 * i, i);
        text += line;
    }
    test::write_file(dir / "m.tsv", text);
    auto r = test::run_program({kArmlift, arg(dir / "m.tsv"), arg(dir / "gen")});
    ASSERT_EQ(r.code, 0) << r.out;
    std::string files;
    for (auto& e : fs::directory_iterator(dir / "gen"))
        if (e.path().extension() == ".cpp") files += " " + quote(e.path());
    auto cc = run("g++ -std=c++20 -fsyntax-only -I " + quote(dir / "gen") + " -I " + quote(VK3_SDK_INCLUDE) + files);
    EXPECT_EQ(cc.code, 0) << cc.out.substr(0, 4000);
}

}  // namespace

namespace {

// Chunks hold at most 400 functions; a hook shared by several functions is declared once.
TEST(Armlift, ChunkSizesAndSharedHooks) {
    auto dir = test::scratch_dir();
    for (int count : {400, 401}) {
        std::vector<uint8_t> image;
        std::string text = "module\tm\t0x02000000\t" + (dir / "m.bin").string() + "\n";
        char line[128];
        for (int i = 0; i < count; ++i) {
            for (uint8_t b : {0xFE, 0xFF, 0xFF, 0xEA}) image.push_back(b);  // b .
            std::snprintf(line, sizeof line, "func\t0x%08x\t4\tarm\t%s\n", 0x02000000 + 4 * i,
                          i % 200 == 7 ? "same" : "other");
            text += line;
        }
        test::write_bytes(dir / "m.bin", image);
        test::write_file(dir / "m.tsv", text + "hle\tsame\tshared\n");
        auto r = test::run_program({kArmlift, arg(dir / "m.tsv"), arg(dir / "gen")});
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out, "functions " + std::to_string(count) + "\ninstructions " + std::to_string(count) +
                             "\nunhandled 0\nhle 1\n");
        EXPECT_EQ(fs::exists(dir / "gen" / "m_1.cpp"), count == 401) << count;
        EXPECT_EQ(count_of(test::read_file(dir / "gen" / "m_0.cpp"), "KILN_ENTER("), 400u);
        std::string funcs = test::read_file(dir / "gen" / "funcs.h");
        EXPECT_EQ(count_of(funcs, "void hle_shared(Cpu& c, GuestFn orig);\n"), 1u);
        EXPECT_EQ(count_of(funcs, "void orig_fn_m_"), 2u);
    }
}

}  // namespace

namespace {

// Sanitizers reserve terabytes of address space: there a limit on single allocations stands in
// for the address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// armlift with at most 1 GiB of address space (or no single allocation above it).
test::Result lift_in_1_gib(const fs::path& manifest, const fs::path& out) {
    if (kSanitized) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        return run("ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":max_allocation_size_mb=1024' " +
                   quote(kArmlift) + " " + quote(manifest) + " " + quote(out));
    }
    return run("python3 -c 'import os, resource, sys; resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30)); "
               "os.execv(sys.argv[1], sys.argv[1:])' " + quote(kArmlift) + " " + quote(manifest) + " " + quote(out));
}

// A manifest is outside input: its sizes and names must not cost memory or reach the code.
TEST(Armlift, ManifestSizesAndNamesAreContained) {
    auto dir = test::scratch_dir();
    std::vector<uint8_t> image;
    for (int i = 0; i < 178; ++i)
        for (uint8_t b : {0x00, 0x00, 0xA0, 0xE1}) image.push_back(b);  // mov r0, r0
    for (uint8_t b : {0x1E, 0xFF, 0x2F, 0xE1}) image.push_back(b);      // bx lr
    ASSERT_EQ(image.size(), 716u);
    test::write_bytes(dir / "m.bin", image);
    // Sizes whose text estimate was a wrapping 32-bit product of about 2.2 GB; names with the
    // control bytes that end a line comment or may not stand inside one.
    test::write_file(dir / "m.tsv", "module\tmain\t0x02000000\t" + (dir / "m.bin").string() + "\n"
                                    "func\t0x02000000\t0x05D1745D\tarm\tbig\rint broken_out = ;\n"
                                    "func\t0x020002C0\t0x05D1745D\tthumb\tv\vx\ff\x7f\x01 ok\n");
    test::Result r;
    if (test_support::have_resource_limits()) {
        r = lift_in_1_gib(dir / "m.tsv", dir / "gen");
    } else {
        // Windows would take a job object's memory limit, but wine does not enforce one.
        test_support::leave_out("the 1 GiB address-space limit: no limit for a child on this platform");
        r = test::run_program({kArmlift, arg(dir / "m.tsv"), arg(dir / "gen")});
    }
    ASSERT_EQ(r.code, 0) << r.out;
    std::string code = test::read_file(dir / "gen" / "main_0.cpp");
    EXPECT_NE(code.find("\n// big\\x0dint broken_out = ; (arm)\nvoid fn_main_02000000(kiln::Cpu& c) {\n"),
              std::string::npos) << code.substr(0, 400);
    EXPECT_NE(code.find("\n// v\\x0bx\\x0cf\\x7f\\x01 ok (thumb)\n"), std::string::npos);
    auto cc = run("g++ -std=c++20 -fsyntax-only -I " + quote(dir / "gen") + " -I " + quote(VK3_SDK_INCLUDE) + " " +
                  quote(dir / "gen" / "main_0.cpp"));
    EXPECT_EQ(cc.code, 0) << cc.out.substr(0, 2000);
}

}  // namespace
