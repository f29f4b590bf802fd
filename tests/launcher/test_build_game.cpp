// The build step in this process, with stand-ins for the tools that record how they were
// called. Its installation is the test program's own folder.
#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "game_build.h"
#include "install_kit.h"
#include "job.h"
#include "kiln/language.h"
#include "paths.h"
#include "stand_in.h"
#include "usable_cores.h"

namespace {

const fs::path kBase = launcher::paths().base;
// The same folder as text, joined to names with + alone, so it must end with a separator, as
// SDL_GetBasePath's folder does.
const std::string kB = launcher::paths().base;
// What the SDK's sources for this platform call besides SDL3.
#ifdef _WIN32
const std::string kSystemLibraries = "-lshell32";
#else
const std::string kSystemLibraries = "-lfontconfig";
#endif

// Splits on line feeds; a final line feed gives no empty last line, so six recorded calls make six
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh installation: an SDK with sources in each folder, a recompiler that copies its
// manifest aside and writes two sources, and a toolchain whose driver and resource compiler
// record their command lines and write the file named after -o. A source whose name holds
// "bad" does not compile.
void lay_out() {
    // Clears what an earlier run left, the recorded calls and the seen folder included, so each
    // test counts only its own calls.
    for (const char* entry : {"sdk", "toolchain", "cache", "tkvp.exe", "tkvp.exe.tmp", "calls.txt", "seen"})
        fs::remove_all(kBase / entry);
    put(kBase / "sdk/version.txt", "2.0\n");
    // The SDK's version and toolchain folder name together make the stamp a successful build
    // writes, "2.0 tc".
    put(kBase / "sdk/toolchain.txt", "dir=tc\n");
    // The {modules} word is replaced before the recompiler gets the manifest, as the copy it keeps
    // shows.
    put(kBase / "sdk/manifest.tsv", "module\tmain\t0x02000000\t{modules}/arm9/arm9.bin\n");
    // Gets the manifest as $1 and an output folder as $2; it keeps copies of both its manifest and
    // its argument count in seen and leaves three files, of which only main_0.cpp gets compiled.
    stand_in(kBase / "sdk/bin/armlift.exe", {{"mkdir", kB + "seen", "$2"},
                                             {"copy", "$1", kB + "seen/manifest.tsv"},
                                             {"write", kB + "seen/argc", "$#\n"},
                                             {"touch", "$2/main_0.cpp", "$2/funcs.h", "$2/upper.CPP"}});
    put(kBase / "sdk/runtime/memory.cpp", "");
    put(kBase / "sdk/ui/panel.page.cpp", "");
    // Not a C++ source, so not compiled; panel.page.cpp checks that only the last extension
    // counts.
    put(kBase / "sdk/ui/notes.txt", "");
    put(kBase / "sdk/game/main.cpp", "");
    // Every call appends its arguments to calls.txt, keeps a copy of its response file, fails with
    // "no good" when an argument holds "bad", and writes the file named after -o.
    const StandInScript record = {{"append", kB + "calls.txt", "$*\n"},
                                  {"if-set", "$rsp", "copy", "$rsp", kB + "seen/objects.rsp"},
                                  {"if-args-contain", "bad", "print", "no good\n"},
                                  {"if-args-contain", "bad", "exit", "1"},
                                  {"if-set", "$out", "write", "$out", "obj\n"}};
    stand_in(kBase / "toolchain/tc/bin/x86_64-w64-mingw32-clang++.exe", record);
    // The resource compiler follows the same script, so its call lands in the same record.
    stand_in(kBase / "toolchain/tc/bin/x86_64-w64-mingw32-windres.exe", record);
}

}  // namespace

TEST(BuildGame, ManifestTemplate) {
    struct Row {
        const char* text;
        const char* modules;
        const char* expanded;
    } rows[] = {{"module\tmain\t0x0\tarm9.bin\n", "/i/cache/modules", "module\tmain\t0x0\tarm9.bin\n"},
                {"{modules}/a\t{modules}/b{modules}", "/m", "/m/a\t/m/b/m"},
                {"{modules}", "/x/{modules}", "/x/{modules}"},
                {"{modul{modules}es}", "M", "{modulMes}"},
                {"", "/m", ""}};
    // One pass from left to right: a {modules} inside the value is not expanded, and one that
    // appears only once a replacement is made is left too.
    for (const Row& row : rows) EXPECT_EQ(launcher::expand_modules(row.text, row.modules), row.expanded) << row.text;
}

TEST(BuildGame, CompileSlots) {
    const unsigned rows[][2] = {{0, 1}, {1, 1}, {2, 1}, {4, 3}, {8, 6}, {10, 8}, {16, 12}};
    // At least one slot even for 0 or 1 threads; the rest of the table fixes the count for larger
    // machines.
    for (const auto& row : rows) EXPECT_EQ(launcher::compile_slots(row[0]), row[1]) << row[0];
}

TEST(BuildGame, CommandLinesObjectsAndStamp) {
    lay_out();
    launcher::Job job;
    ASSERT_TRUE(launcher::build_game(job)) << job.error;
    EXPECT_EQ(slurp(kBase / "seen/manifest.tsv"), "module\tmain\t0x02000000\t" + kB + "cache/modules/arm9/arm9.bin\n");
    // The recompiler got exactly two arguments, the manifest and the output folder.
    EXPECT_EQ(slurp(kBase / "seen/argc"), "2\n");

    const std::string cxx = kB + "toolchain/tc/bin/x86_64-w64-mingw32-clang++.exe";
    const std::string build = kB + "cache/build/";
    const std::string common = "-std=c++20 -fno-stack-protector -I" + kB + "sdk/include -I" + kB + "sdk/imgui -I" + kB +
                               "sdk/sdl3/include ";
    std::vector<std::string> calls = lines_of(slurp(kBase / "calls.txt"));
    ASSERT_EQ(calls.size(), 6u) << slurp(kBase / "calls.txt");
    // The four compiles come first, in any order, then the resource compiler, then the link, so
    // those two have fixed places.
    std::vector<std::string> compiles(calls.begin(), calls.begin() + 4);
    std::sort(compiles.begin(), compiles.end());  // the threads finish in any order
    // a listed source is its folder and its name joined with the platform's separator
    auto listed = [](const std::string& folder, const char* name) { return test_support::utf8(fs::path(folder) / name); };
    // Generated code gets -O1, no warnings, no strict aliasing and its own include folder; SDK
    // sources get -O2 -DNDEBUG; object names carry the folder's prefix, gen_, rt_ or ui_.
    std::vector<std::string> want = {
        common + "-O1 -w -fno-strict-aliasing -I" + build + "gen -c " + listed(build + "gen", "main_0.cpp") + " -o " +
            build + "obj/gen_main_0.o",
        common + "-O2 -DNDEBUG -c " + kB + "sdk/game/main.cpp -o " + build + "obj/main.o",
        common + "-O2 -DNDEBUG -c " + listed(kB + "sdk/runtime", "memory.cpp") + " -o " + build + "obj/rt_memory.o",
        common + "-O2 -DNDEBUG -c " + listed(kB + "sdk/ui", "panel.page.cpp") + " -o " + build + "obj/ui_panel.page.o"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(compiles, want);
    EXPECT_EQ(calls[4], kB + "sdk/game/icon.rc -O coff -o " + build + "obj/icon.o");
    // The link writes tkvp.exe.tmp and gets its objects through a response file rather than on the
    // command line.
    EXPECT_EQ(calls[5], "-o " + kB + "tkvp.exe.tmp @" + build + "objects.rsp -static " + kB + "sdk/sdl3/lib/libSDL3.dll.a " +
                            kSystemLibraries + " -Wl,--disable-dynamicbase -Wl,--large-address-aware");
    std::string slashed = build;  // the response file has forward slashes only
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Unlike the compile calls, the response file lists objects in a fixed order: generated,
    // runtime, ui, game main, icon.
    EXPECT_EQ(slurp(kBase / "seen/objects.rsp"), "\"" + slashed + "obj/gen_main_0.o\"\n\"" + slashed + "obj/rt_memory.o\"\n\"" +
                                                     slashed + "obj/ui_panel.page.o\"\n\"" + slashed + "obj/main.o\"\n\"" +
                                                     slashed + "obj/icon.o\"\n");
    // The temporary executable replaced tkvp.exe, and the build folder is gone after a success.
    EXPECT_EQ(slurp(kBase / "tkvp.exe"), "obj\n");
    EXPECT_FALSE(fs::exists(kBase / "tkvp.exe.tmp"));
    EXPECT_FALSE(fs::exists(kBase / "cache/build"));
    EXPECT_EQ(slurp(kBase / "cache/build.stamp"), "2.0 tc\n");
    const unsigned slots = launcher::compile_slots(launcher::usable_hardware_threads());
    // The log reports compile_slots for this machine's usable threads, in the singular for one.
    const std::string cores = std::to_string(slots) + (slots == 1 ? " core" : " cores");
    EXPECT_EQ(job.log, (std::vector<std::string>{"\xC2\xBB Recompiling the game's code (ARM \xE2\x86\x92 C++)",
                                                 "\xC2\xBB Compiling the game (4 files, " + cores +
                                                     ")",
                                                 "\xC2\xBB Linking the executable"}));
}

TEST(BuildGame, FailuresAndTheirMessages) {
    struct Row {
        const char* what;
        // Breaks one thing in a fresh layout before the build.
        std::function<void()> brake;
        bool portuguese;
        std::string error;
        std::vector<std::string> job_log_tail;  // what the job's log ends with
        std::vector<const char*> left;           // what stays in the installation
    };
    // A failed build keeps its work folder; the Portuguese row checks that the message follows the
    // language; a non-empty folder at tkvp.exe blocks the replacement and leaves tkvp.exe.tmp.
    const std::vector<Row> rows = {
        {"recompiler missing", [] { fs::remove(kBase / "sdk/bin/armlift.exe"); }, false,
         "The recompilation failed. See logs/launcher.log for details.",
         {"\xC2\xBB Recompiling the game's code (ARM \xE2\x86\x92 C++)"}, {"cache/build/manifest.tsv"}},
        {"a source that does not compile", [] { put(kBase / "sdk/runtime/bad.cpp", ""); }, true,
         "A compilação falhou. Veja os detalhes em logs/launcher.log.",
         // the source named as a message names a path: with the platform's separators
         {test_support::utf8(fs::path(kBase / "sdk/runtime/bad.cpp").make_preferred()) + ":\nno good\n"},
         {"cache/build/gen/main_0.cpp"}},
        {"the game is a folder that cannot be replaced", [] { put(kBase / "tkvp.exe/keep", ""); }, false,
         "Could not replace " + kB + "tkvp.exe (is the game open?).",
         {"\xC2\xBB Linking the executable"}, {"tkvp.exe.tmp", "tkvp.exe/keep"}},
    };
    for (const Row& row : rows) {
        lay_out();
        row.brake();
        kiln::set_language(row.portuguese ? kiln::Language::pt : kiln::Language::en);
        launcher::Job job;
        EXPECT_FALSE(launcher::build_game(job)) << row.what;
        // Set back before the checks, so a failed expectation leaves later rows and tests in
        // English.
        kiln::set_language(kiln::Language::en);
        EXPECT_EQ(job.error, row.error) << row.what;
        ASSERT_GE(job.log.size(), row.job_log_tail.size()) << row.what;
        // Compares only the log's last lines, as many as the row gives.
        EXPECT_EQ(std::vector<std::string>(job.log.end() - row.job_log_tail.size(), job.log.end()), row.job_log_tail)
            << row.what;
        for (const char* entry : row.left) EXPECT_TRUE(fs::exists(kBase / entry)) << row.what << ": " << entry;
        // No stamp after any failure, so the next start builds again.
        EXPECT_FALSE(fs::exists(kBase / "cache/build.stamp")) << row.what;
    }
}

TEST(BuildGame, FirstFailureWinsAndCancelStartsNoNewCompiler) {
    const fs::path dir = make_temp("jobs");
    // each job its own stand-in, which first leaves a file of its name
    auto job_for = [&](const std::string& name, StandInScript script) {
        const fs::path program = dir / (name + ".exe");
        script.insert(script.begin(), {"touch", test_support::utf8(dir / name)});
        stand_in(program, script);
        // The job's name heads its failure text, as in "b:" below.
        return launcher::CompileJob{{test_support::utf8(program)}, name};
    };
    {
        launcher::Job job;
        std::string failure;
        // One slot runs the jobs in order; b fails first, its name and output become the failure,
        // and c never starts.
        EXPECT_FALSE(launcher::run_jobs(
            job, {job_for("a", {{"exit", "0"}}), job_for("b", {{"print", "first\n"}, {"exit", "1"}}),
                  job_for("c", {{"print", "second\n"}, {"exit", "1"}})}, 1,
            failure));
        EXPECT_EQ(failure, "b:\nfirst\n");
        EXPECT_FALSE(fs::exists(dir / "c"));  // the thread stops at its own failure
        // Only a finished well: 1 of 3; the failed job does not count.
        EXPECT_DOUBLE_EQ(job.progress, 1.0 / 3);
    }
    {
        launcher::Job job;
        std::string failure;
        // Cancels once the slow job has left its file, while its 300 ms sleep still runs.
        std::thread canceller([&] {
            while (!fs::exists(dir / "slow")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            job.cancel = true;
        });
        std::vector<launcher::CompileJob> jobs = {job_for("slow", {{"sleep", "300"}})};
        for (const char* name : {"n1", "n2", "n3"}) jobs.push_back(job_for(name, {{"exit", "0"}}));
        EXPECT_FALSE(launcher::run_jobs(job, jobs, 1, failure));
        canceller.join();
        // A cancel gives no failure text.
        EXPECT_EQ(failure, "");
        // With one slot, n1 would start only after the slow job, and the cancel comes first.
        EXPECT_FALSE(fs::exists(dir / "n1"));
        EXPECT_DOUBLE_EQ(job.progress, 0.25);  // the running compiler finished
    }
    fs::remove_all(dir);
}
