// The log, observed from outside: a copy of a small host program run in a temporary
// installation folder, whose logs/ folder is then read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "kiln/log.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log as text: it is opened in text mode, so its lines end in CRLF on Windows.
std::string log_text(const fs::path& p) { return test_support::lf_lines(slurp(p)); }

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct Install {
    fs::path dir;
    // The copy keeps the program's extension: Windows runs only .exe files.
    fs::path host_name = fs::path("host").replace_extension(fs::path(LOG_WRITER).extension());
    explicit Install(const char* name) {
        dir = fs::temp_directory_path() /
              ("vk3-log-" + std::string(name) + "-" + std::to_string(test_support::process_id()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(LOG_WRITER, dir / host_name);
    }
    ~Install() { fs::remove_all(dir); }
    int run(const std::string& args) {
        std::vector<std::string> argv = {test_support::utf8(dir / host_name)};
        std::istringstream words(args);
        for (std::string word; words >> word;) argv.push_back(word);
        return test_support::run_program(argv).code;
    }
};

}  // namespace

TEST(Log, RotatesAndKeepsOnePreviousRun) {
    Install inst("rotate");
    ASSERT_EQ(inst.run("lines 1"), 0);
    ASSERT_EQ(inst.run("lines 2"), 0);
    ASSERT_EQ(inst.run("lines 3"), 0);
    fs::path logs = inst.dir / "logs";
    EXPECT_EQ(log_text(logs / "launcher.log"), "[test] line 0\n[test] line 1\n[test] line 2\n");
    EXPECT_EQ(log_text(logs / "launcher.old.log"), "[test] line 0\n[test] line 1\n");
    int files = 0;
    for (auto& e : fs::directory_iterator(logs)) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST(Log, MovesLooseFilesIntoLogsOnce) {
    Install inst("move");
    spit(inst.dir / "launcher.log", "old launcher\n");
    spit(inst.dir / "tkvp.log", "game log\n");
    spit(inst.dir / "tkvp-replay.sav", "replay");
    fs::create_directories(inst.dir / "logs");
    spit(inst.dir / "logs" / "tkvp.log", "stale\n");  // a moved file replaces one of the same name
    ASSERT_EQ(inst.run("lines 1"), 0);
    fs::path logs = inst.dir / "logs";
    EXPECT_FALSE(fs::exists(inst.dir / "launcher.log"));
    EXPECT_FALSE(fs::exists(inst.dir / "tkvp.log"));
    EXPECT_EQ(slurp(logs / "tkvp.log"), "game log\n");
    EXPECT_EQ(slurp(logs / "tkvp-replay.sav"), "replay");
    EXPECT_EQ(slurp(logs / "launcher.old.log"), "old launcher\n");
    EXPECT_EQ(log_text(logs / "launcher.log"), "[test] line 0\n");
}

// A long message (a tool's whole output) is written whole: cut short, it lost its line end and
// the next line ran on after it.
TEST(Log, LongMessageIsWrittenWholeWithItsNewline) {
    Install inst("long");
    ASSERT_EQ(inst.run("long"), 0);
    EXPECT_EQ(log_text(inst.dir / "logs" / "launcher.log"), std::string(5000, 'x') + "\nnext\n");
}

// A terminal would act on the name's escape sequence, and the log would carry it hidden; the
// message's own tab and line ends stay.
TEST(Log, ControlCharactersAreShownEscaped) {
    Install inst("controls");
    std::vector<std::string> argv = {test_support::utf8(inst.dir / inst.host_name), "controls"};
    test_support::RunResult r = test_support::run_program(argv);
    ASSERT_EQ(r.code, 0);
    const std::string shown =
        "[test] cannot read e\\x1b[2Jx\\x07\\x7f:\tgone\n"
        "[test] mod a\\u009b31mb\\u202egpj.exe\\u2066c\\x9bd\xC4\x9F\xC2\xA0\xE6\x97\xA5\n"
        "next\n";
    EXPECT_EQ(log_text(inst.dir / "logs" / "launcher.log"), shown);
    EXPECT_EQ(test_support::lf_lines(r.out), shown);
}

// The other bidirectional marks would turn the line around as well, and bytes that are no UTF-8
// made the log and the console invalid text: both are shown escaped.
TEST(Log, BidirectionalMarksAndStrayBytesAreShownEscaped) {
    Install inst("bytes");
    std::vector<std::string> argv = {test_support::utf8(inst.dir / inst.host_name), "bytes"};
    test_support::RunResult r = test_support::run_program(argv);
    ASSERT_EQ(r.code, 0);
    const std::string shown = "[test] mod \\u200ea\\u200fb\\u061cc\\xffd\\xed\\xa0\\x80e\\xc0\\xaff\\xe6\\x97\nnext\n";
    EXPECT_EQ(log_text(inst.dir / "logs" / "launcher.log"), shown);
    EXPECT_EQ(test_support::lf_lines(r.out), shown);
}

// A FIFO where the log goes would keep every start waiting for a writer: the run keeps no log
// and says so.
TEST(Log, APipeAtTheLogsNameIsNoLog) {
    Install inst("fifo");
    fs::create_directories(inst.dir / "logs");
    if (!test_support::make_fifo(inst.dir / "logs" / "launcher.log")) GTEST_SKIP() << "no FIFOs here";
    std::vector<std::string> argv = {test_support::utf8(inst.dir / inst.host_name), "lines", "1"};
    test_support::RunResult r;
    EXPECT_TRUE(test_support::returns_without_a_writer(inst.dir / "logs" / "launcher.log",
                                                       [&] { r = test_support::run_program(argv); }));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(test_support::lf_lines(r.out),
              "[log] logs/launcher.log is not a regular file: this run keeps no log\n[test] line 0\n");
    EXPECT_TRUE(fs::is_fifo(inst.dir / "logs" / "launcher.log"));
}

TEST(Log, TwoThreadsWriteWholeLines) {
    Install inst("threads");
    ASSERT_EQ(inst.run("threads"), 0);
    std::istringstream in(log_text(inst.dir / "logs" / "launcher.log"));
    std::string line;
    int a = 0, b = 0;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.size() >= 106, true) << line;
        char tag = line[2];
        ASSERT_TRUE(tag == 'a' || tag == 'b') << line;
        EXPECT_EQ(line.substr(0, 5 + 100), "[t" + std::string(1, tag) + "] " + std::string(100, tag)) << line;
        EXPECT_EQ(std::stoi(line.substr(106)), tag == 'a' ? a : b);
        (tag == 'a' ? a : b)++;
    }
    EXPECT_EQ(a, 2000);
    EXPECT_EQ(b, 2000);
}

// Verbs run while the window runs: each finds the window's log held and writes the next name,
// the one before it kept as that name's previous run; nobody moves or cuts the window's log,
// also when renames onto its previous run's name are barred.
TEST(Log, ASecondLauncherNeverCutsTheRunningOnesLog) {
    for (bool barred : {false, true}) {
        Install inst(barred ? "barred" : "second");
        const fs::path logs = inst.dir / "logs";
        if (barred) test_support::block_rename(logs / "launcher.old.log");
        int first_code = -1;
        std::thread first([&] { first_code = inst.run("hold go"); });
        for (int i = 0; i < 3000 && log_text(logs / "launcher.log") != "[test] first\n"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(log_text(logs / "launcher.log"), "[test] first\n") << barred;
        EXPECT_EQ(inst.run("lines 1"), 0) << barred;
        EXPECT_EQ(log_text(logs / "launcher-2.log"), "[test] line 0\n") << barred;
        EXPECT_EQ(inst.run("lines 2"), 0) << barred;
        EXPECT_EQ(log_text(logs / "launcher-2.log"), "[test] line 0\n[test] line 1\n") << barred;
        EXPECT_EQ(log_text(logs / "launcher-2.old.log"), "[test] line 0\n") << barred;
        spit(inst.dir / "go", "");
        first.join();
        EXPECT_EQ(first_code, 0) << barred;
        EXPECT_EQ(log_text(logs / "launcher.log"), "[test] first\n[test] after\n") << barred;
        EXPECT_FALSE(fs::is_regular_file(logs / "launcher.old.log")) << barred;
    }
}

TEST(Log, RunsWithoutALogFileWhenTheFolderCannotBeMade) {
    Install inst("nofolder");
    spit(inst.dir / "logs", "a file where the folder should be");
    EXPECT_EQ(inst.run("lines 3"), 0);
    EXPECT_EQ(slurp(inst.dir / "logs"), "a file where the folder should be");
}

// What a console shows of a message: its first paragraph on one line.
TEST(Log, FirstParagraphOnOneLine) {
    const std::pair<const char*, const char*> rows[] = {
        {"One line.", "One line."},
        {"Could not download the compiler:\ncurl: (28) Operation too slow.\n", "Could not download the compiler: curl: (28) Operation too slow."},
        {"Not a known dump.\n\nSHA-1: 00\nExpected: ff\n\nDump it again.", "Not a known dump."},
        {"\n  Leading blank lines\r\nand CRLF  \r\n\r\nrest", "Leading blank lines and CRLF"},
        {"", ""},
        {"\n\n", ""},
    };
    for (const auto& [text, brief] : rows) EXPECT_EQ(kiln::first_paragraph(text), brief) << text;
}
