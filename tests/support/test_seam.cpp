// The test support itself: a program's arguments arrive unchanged, its output and exit code come
// back, and host commands run (under wine through the broker).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

// The arguments cover what command-line quoting tends to break: an empty string, an embedded
// quote, a trailing backslash, backslashes before a quote, a tab and non-ASCII UTF-8. Each must
// reach the child byte for byte.
TEST(Support, ArgumentsArriveUnchangedAndCodeComesBack) {
    const std::vector<std::string> args = {
        "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\\"slashes", "tab\there", "ção 日本",
    };
    std::vector<std::string> argv = {ECHO_ARGS};
    argv.insert(argv.end(), args.begin(), args.end());
    // The helper's exit code is taken from this variable, so a result of 7 shows that the
    // environment reached the child and that the code came back. The variable is removed right
    // away so that later runs see the default.
    test_support::set_env("ECHO_ARGS_CODE", "7");
    test_support::RunResult r = test_support::run_program(argv);
    test_support::unset_env("ECHO_ARGS_CODE");
    EXPECT_EQ(r.code, 7);
    std::string want;
    // Each argument is expected on a line of its own inside brackets. An empty argument then shows
    // as "[]", and a lost or split argument changes the lines.
    for (const std::string& a : args) want += "[" + a + "]\n";
    // Standard error joins the same capture; a Windows child may write CRLF.
    std::string got = r.out;
    // Erases only the '\r' of each CRLF pair, starting the search from the beginning each time.
    // Example: "[plain]\r\n" becomes "[plain]\n".
    for (size_t at; (at = got.find("\r\n")) != std::string::npos;) got.erase(at, 1);
    EXPECT_EQ(got, want + "err\n");

    EXPECT_EQ(test_support::run_program(argv).code, 0);  // the variable is gone again
    // A name that cannot be found must give code -1 (not started) and an output that names the
    // program.
    r = test_support::run_program({"no-such-program-here"});
    EXPECT_EQ(r.code, -1);
    EXPECT_NE(r.out.find("no-such-program-here"), std::string::npos) << r.out;
}

TEST(Support, RunsInTheGivenFolder) {
    test_support::TempFolder dir("support-cwd");
    test_support::RunResult r = test_support::run_program({ECHO_ARGS, "--cwd"}, test_support::utf8(dir.path));
    EXPECT_EQ(r.code, 0) << r.out;
    // Only the first line of the output is the folder, whatever line end follows it.
    // fs::equivalent compares the folders themselves, so a different spelling of the same path
    // still matches.
    EXPECT_TRUE(fs::equivalent(fs::path(r.out.substr(0, r.out.find_first_of("\r\n"))), dir.path)) << r.out;
}

// Several programs appending to one record at once, as the compile slots' stand-ins do: every
// line lands whole.
TEST(Support, AppendsOfSeveralProgramsAtOnceStayWhole) {
    test_support::TempFolder dir("support-append");
    const std::string record = dir / "record.txt";
    // Each line carries its program number and 60 dots, so a torn or interleaved append shows up
    // as a line missing from the wanted set or as a line that should not be there.
    constexpr int kPrograms = 4, kLines = 300;
    std::vector<std::thread> runs;
    std::vector<test_support::RunResult> results(kPrograms);
    for (int p = 0; p < kPrograms; ++p)
        runs.emplace_back([&, p] {
            results[p] = test_support::run_program(
                {ECHO_ARGS, "--append", record, std::to_string(kLines), "program " + std::to_string(p) + std::string(60, '.')});
        });
    for (std::thread& t : runs) t.join();
    for (const test_support::RunResult& r : results) EXPECT_EQ(r.code, 0) << r.out;
    std::ifstream in(test_support::path_from_utf8(record), std::ios::binary);
    std::set<std::string> lines;
    int count = 0;
    // count counts every line while the set drops duplicates. An equal count (4 × 300 = 1200)
    // together with an equal set means no line was lost, split or doubled.
    for (std::string line; std::getline(in, line); ++count) lines.insert(line);
    std::set<std::string> want;
    for (int p = 0; p < kPrograms; ++p)
        for (int i = 0; i < kLines; ++i) want.insert("program " + std::to_string(p) + std::string(60, '.') + " " + std::to_string(i));
    EXPECT_EQ(count, kPrograms * kLines);
    EXPECT_TRUE(lines == want) << lines.size() << " distinct lines of " << want.size();
}

TEST(Support, TempFolderIsFreshAndRemoved) {
    fs::path kept;
    {
        // Two folders made with the same tag must still get different paths.
        test_support::TempFolder a("support"), b("support");
        ASSERT_FALSE(a.path.empty());
        EXPECT_NE(a.path, b.path);
        EXPECT_TRUE(fs::is_empty(a.path));
        // A file is left inside, so removal must delete the folder's contents and not only an
        // empty folder.
        std::ofstream(test_support::path_from_utf8(a / "f")) << "x";
        kept = a.path;
    }
    // kept is checked after the block ends, once the TempFolder's destructor has run.
    EXPECT_FALSE(fs::exists(kept));
}

TEST(Support, HostCommandsSeeOurFiles) {
    if (!test_support::host_tools_available()) GTEST_SKIP() << "host tools are not available";
    test_support::TempFolder dir("support-host");
    // The file name holds a space, so the path must be quoted by host_quote for the shell to read
    // it whole.
    fs::path file = test_support::path_from_utf8(dir / "in put.txt");
    std::ofstream(file, std::ios::binary) << "abc";
    // The command's own "exit 3" must come back as the code, and echo supplies the newline after
    // "abc".
    test_support::RunResult r = test_support::run_host("cat " + test_support::host_quote(file) + "; echo; exit 3");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "abc\n");
    EXPECT_TRUE(test_support::have_host_tool("sh"));
    EXPECT_FALSE(test_support::have_host_tool("no-such-tool-here"));

    // The command keeps running after it prints, so both lines must be read while the process is
    // alive; the destructor stops it.
    test_support::HostProcess server("printf 'ready\\nsecond\\n'; sleep 30");
    ASSERT_TRUE(server.started);
    EXPECT_EQ(server.read_line(), "ready");
    EXPECT_EQ(server.read_line(), "second");
}

// The two ways tests force a write failure: a non-empty folder at a rename target everywhere,
// the file size limit where there is one (elsewhere it says it is not active).
TEST(Support, FileSizeLimitStopsWrites) {
    test_support::TempFolder dir("support-limit");
    const fs::path from = test_support::path_from_utf8(dir / "from"), target = test_support::path_from_utf8(dir / "to");
    std::ofstream(from, std::ios::binary) << "moved?";
    // The target becomes a non-empty folder (it holds "occupied"), so the rename fails and the
    // source stays where it was.
    test_support::block_rename(target);
    std::error_code ec;
    fs::rename(from, target, ec);
    EXPECT_TRUE(ec);
    EXPECT_TRUE(fs::exists(from));
    EXPECT_TRUE(fs::exists(target / "occupied"));

    // 5000 bytes is five times the 1000-byte limit, so the write must fail while the limit is
    // active.
    std::string big(5000, 'x');
    bool written, active;
    {
        test_support::FileSizeLimit limit(1000);
        active = limit.active;
        std::ofstream out(test_support::path_from_utf8(dir / "f"), std::ios::binary);
        out << big;
        out.flush();
        // The flush pushes the bytes to the file, so a failed write shows in the stream state
        // before the scope ends.
        written = bool(out);
    }
    EXPECT_EQ(active, test_support::have_file_size_limit());
    EXPECT_EQ(written, !active);
    // Records only this case as left out, so the rename case above still counts as run.
    if (!active) return test_support::leave_out("stopped writes: no per-process file size limit on this platform");
    // The limit's destructor has run by now, so the same write must succeed again.
    std::ofstream again(test_support::path_from_utf8(dir / "g"), std::ios::binary);
    again << big;
    EXPECT_TRUE(again.flush());
}
