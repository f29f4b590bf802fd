// vk3-frontend --prepare on temporary installations: the real launcher, the dsd stand-in,
// a compiler archive made by zip, fetched through curl from file:// and from an HTTP server
// on 127.0.0.1, unpacked by tar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "child_kit.h"
#include "install_kit.h"
#include "kiln/files.h"
#include "kiln/log.h"
#include "kiln/rom.h"
#include "line_ends.h"
#include "loopback_server.h"
#include "process.h"
#include "readiness.h"
#include "stand_in.h"
#include "remove_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace fs = std::filesystem;

namespace {

// Paths of the built launcher and of dsd, given to the test build as macros. Each Install copies
// both into its own folder, so no run touches the build tree.
const std::string kFrontend = VK3_FRONTEND;
const std::string kDsd = VK3_DSD;
// The generated test cartridges: the one the test build supports, and its refused modified one.
const std::string kDump = std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds";
// This cartridge is read as a cartridge but refused as modified, which the failure table below
// expects. The retail one above goes through the whole job.
const std::string kModifiedDump = std::string(VK3_TEST_CARTRIDGES_DIR) + "/fan-translation.nds";

// A path as a message names it: with the platform's separators.
std::string native(fs::path path) { return test_support::utf8(path.make_preferred()); }

// One --prepare run as the tests see it. code is the process exit code: 0 on success, and 1 for
// every refusal or failure checked here.
struct Result {
    int code = 0;
    std::string output;  // the launcher's standard error: its log lines
};

// A temporary installation: the launcher, sdk/ with version, toolchain.txt and dsd.
struct Install {
    // Each Install gets a fresh temporary folder, so no two tests share state; the destructor
    // removes it whole.
    fs::path root = make_temp("install");
    // as the launcher names its folder: with the platform's separator at the end
    std::string base = test_support::utf8(root / "");

    // Lays out what the launcher looks for next to itself: the sdk version, the dsd tool in
    // sdk/bin, a built game and its stamp. Tests then add or remove pieces to steer the job to the
    // step they check.
    Install() {
        fs::copy_file(kFrontend, root / "vk3-frontend.exe");
        put(root / "sdk/version.txt", "0.9-test\n");
        fs::create_directories(root / "sdk/bin");
        fs::copy_file(kDsd, root / "sdk/bin/dsd.exe");
        // A game already built for this SDK and the toolchain "tc": these jobs end before the
        // build, which test_road.cpp takes through with a real compiler.
        put(root / "tkvp.exe", "game");
        // The stamp's first word equals sdk/version.txt above and its second the default dir of
        // toolchain(). A test that changes either one without the other no longer has the "already
        // built" game the comment above describes.
        put(root / "cache/build.stamp", "0.9-test tc\n");
    }
    // the tools' working folder is the installation, which wine may hold a moment after they end
    ~Install() { test_support::remove_tree(root); }

    // Writes sdk/toolchain.txt as four key=value lines. Tests that fail before the archive matters
    // pass a short digest and size 0, and a dir other than "tc" leaves the unpacked archive
    // without the folder the job expects.
    void toolchain(const std::string& url, const std::string& sha, uint64_t size, const std::string& dir = "tc") const {
        put(root / "sdk/toolchain.txt",
            "url=" + url + "\nsha256=" + sha + "\nsize=" + std::to_string(size) + "\ndir=" + dir + "\n");
    }
    // Switches messages to Portuguese; the failure tests run each case once without this and once
    // with it.
    void portuguese() const { put(root / "tkvp.ini", "[ui]\nlanguage = pt\n"); }
    // What a finished extraction leaves, so a job without a dump goes straight to the compiler.
    void extracted() const {
        put(root / "tkvp.pak", "pak");
        put(root / "cache/modules/ok", "0.9-test\n");
    }
    // Runs this installation's launcher copy with --prepare. An empty dump adds no argument, which
    // is how jobs that start from an extracted installation are run. Standard error comes back in
    // output, passed through lf before any comparison.
    Result prepare(const std::string& dump = "") const {
        Result result;
        std::vector<std::string> args = {test_support::utf8(root / "vk3-frontend.exe"), "--prepare"};
        if (!dump.empty()) args.push_back(dump);
        result.code = launcher::run_process(args, result.output, "");
        result.output = lf(result.output);
        return result;
    }
    // symlink_status makes a dangling link or a FIFO at the name count as present, where exists()
    // on a link would follow it.
    bool has(const std::string& relative) const { return fs::exists(fs::symlink_status(root / relative)); }
    // Extracted and with its compiler, but no game yet: a job goes to the build. armlift's
    // stand-in writes one source.
    void needs_building() const {
        // The order matters. extracted() first, then the driver under toolchain/tc so nothing
        // needs downloading, then tkvp.exe removed so the stamp alone no longer describes a
        // finished game. The placeholder URL is written only when a test has not already set its
        // own.
        extracted();
        if (!fs::exists(root / "sdk/toolchain.txt")) toolchain("http://127.0.0.1:9/unused.zip", "", 0);
        fs::remove(root / "tkvp.exe");
        put(root / "toolchain/tc" / kDriver, "driver");
        stand_in(root / "sdk/bin/armlift.exe", {{"mkdir", "$2"}, {"write", "$2/a.cpp", "int x;\n"}});
    }
};

}  // namespace

// The whole job from a dump. Checks the package, the extracted modules, the unpacked compiler,
// that working files are gone, and that the log lists the steps in order and equals what the
// console printed.
TEST(Prepare, FromADumpWithTheCompilerFromAFileUrl) {
    Archive archive;
    Install install;
    install.toolchain("file://" + archive.zip.string(), archive.sha, archive.size);
    Result run = install.prepare(kDump);
    ASSERT_EQ(run.code, 0) << run.output;

    kiln::RomImage pak;
    ASSERT_TRUE(pak.open(install.base + "tkvp.pak"));
    EXPECT_TRUE(pak.is_pak);
    // The package records the size of the dump it was made from.
    EXPECT_EQ(pak.rom_size, fs::file_size(kDump));
    EXPECT_EQ(slurp(install.root / "cache/modules/ok"), "0.9-test\n");
    // the description's ARM9 program: 512 words at 0x4000
    EXPECT_EQ(slurp(install.root / "cache/modules/arm9/arm9.bin"), slurp(kDump).substr(0x4000, 2048));
    for (const char* overlay : {"ov000.bin", "ov001.bin", "ov002.bin"})
        EXPECT_TRUE(install.has(std::string("cache/modules/arm9_overlays/") + overlay)) << overlay;
    EXPECT_FALSE(install.has("cache/extract"));
    EXPECT_TRUE(install.has("toolchain/tc/" + kDriver));
    EXPECT_TRUE(install.has("toolchain/tc/x86_64-w64-mingw32/lib/libkeep.a"));
    EXPECT_FALSE(install.has("toolchain/tc/armv7-w64-mingw32"));
    // Neither the downloaded archive nor the unpack marker stays after a successful job.
    EXPECT_FALSE(install.has("toolchain/download.zip"));
    EXPECT_FALSE(install.has("toolchain/.unpacking"));

    // Steps in the order they must appear. The copy step is matched only up to its parenthesis,
    // because the size and progress that follow vary.
    const char* steps[] = {"[prepare] Checking the dump and creating tkvp.pak\n",
                           "[prepare] Extracting the game's code\n",
                           "[prepare] Copying the compiler (",
                           "[prepare] Checking the compiler archive\n",
                           "[prepare] Installing the compiler\n",
                           "[prepare] Done!\n"};
    std::string log = lf(slurp(install.root / "logs/launcher.log"));
    // rfind from position 0 only asks whether the log starts with this line: the launcher's
    // version, its folder with the trailing separator, and the sdk version.
    EXPECT_EQ(log.rfind("[launcher] 0.1.37 in " + install.base + " (sdk 0.9-test)\n", 0), 0u) << log;
    // Each search starts where the previous step was found, so the steps must occur in this order.
    // The loop stops at the first missing step rather than searching on from npos.
    size_t at = 0;
    for (const char* step : steps) {
        at = log.find(step, at);
        EXPECT_NE(at, std::string::npos) << step << "\n" << log;
        if (at == std::string::npos) break;
    }
    // For a successful run the console and the log carry exactly the same text.
    EXPECT_EQ(log, run.output);
}

// An installation whose compiler archive lies in its sdk/, named relative to it, prepares after
// it was moved, the place it was laid out in gone.
TEST(Prepare, AMovedInstallationStillFindsItsCompilerArchive) {
    Archive archive;
    Install install;
    fs::copy_file(archive.zip, install.root / "sdk/tc compilador.zip");
    // %20 in the URL stands for the space in the copied file's name, so the address must be
    // decoded before the file is found.
    install.toolchain("file:sdk/tc%20compilador.zip", archive.sha, archive.size);
    install.extracted();
    // The new parent's name holds a space and bytes beyond ASCII, so finding the archive after the
    // move also covers how paths are encoded.
    const fs::path place = make_temp("movida Instala\xC3\xA7\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC");
    const fs::path moved = place / "jogo";
    // After the rename the old folder is gone, so any absolute path kept from setup would fail.
    // root and base are updated so that has(), prepare() and the destructor use the new place.
    fs::rename(install.root, moved);
    install.root = moved;
    install.base = test_support::utf8(moved / "");
    const Result run = install.prepare();
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(install.has("toolchain/tc/" + kDriver)) << run.output;
    EXPECT_TRUE(install.has("sdk/tc compilador.zip")) << "the installation's archive stays";
    EXPECT_FALSE(install.has("toolchain/download.zip"));
    // The destructor removes only root, which now lies under place; place itself is removed here.
    test_support::remove_tree(place);
}

// Another cartridge moved over the dump as soon as tkvp.pak is in place, before the extraction
// runs: the extracted code is still that of the accepted dump, and the extraction leaves no copy.
TEST(Prepare, TheCodeIsExtractedFromTheAcceptedBytes) {
    Archive archive;
    Install install;
    install.toolchain("file://" + archive.zip.string(), archive.sha, archive.size);
    // The dump and the file swapped in later sit in a folder with a non-ASCII name inside the
    // installation, so the dump path reaches the launcher as UTF-8.
    const fs::path folder = install.root / test_support::path_from_utf8("Cart\xC3\xB5" "es \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");
    fs::create_directories(folder);
    const fs::path dump = folder / "retail.nds", other = folder / "outro.nds";
    fs::copy_file(kDump, dump);
    const std::string checked = slurp(kDump);
    std::string changed = checked;
    // Flipping every bit of this one byte makes the other file's ARM9 program differ from the
    // accepted one, so arm9.bin shows which bytes were extracted.
    changed[0x4000] = char(changed[0x4000] ^ 0xFF);  // one instruction of the ARM9 program
    put(other, changed);

    std::atomic<bool> stop{false}, swapped{false};
    // The swapper waits for tkvp.pak, the sign that the dump was accepted, then renames the other
    // file over the dump. It yields rather than sleeping so that it acts before the extraction
    // starts, and stop lets it give up once the launcher has returned.
    std::thread swapper([&] {
        while (!stop && !fs::exists(install.root / "tkvp.pak")) std::this_thread::yield();
        std::error_code ec;
        if (!stop) fs::rename(other, dump, ec);
        // stop is read after the rename, so swapped is true only when the rename succeeded while
        // the launcher was still running. A swap that came too late does not count.
        swapped = !ec && !stop;
    });
    const Result run = install.prepare(test_support::utf8(dump));
    // stop is set before join. Otherwise a run that ended before writing tkvp.pak would leave the
    // thread spinning forever.
    stop = true;
    swapper.join();
    ASSERT_EQ(run.code, 0) << run.output;
    // Without a real swap the run would prove nothing, so the test fails instead of passing
    // without one.
    ASSERT_TRUE(swapped);
    EXPECT_EQ(slurp(dump), changed);
    // The file at the dump's path now holds the changed byte, yet arm9.bin must match the checked
    // bytes. The extraction read what was accepted, not what later stood at the path.
    EXPECT_EQ(slurp(install.root / "cache/modules/arm9/arm9.bin"), checked.substr(0x4000, 2048));
    EXPECT_FALSE(install.has("cache/extract"));
    // The extraction leaves neither a work folder nor a copy of the dump in cache/.
    EXPECT_FALSE(install.has("cache/extract.nds"));
}

// A dump whose name starts with '-' must still be taken as a file, not as an option of the
// launcher.
TEST(Prepare, ADumpNamedLikeAnOptionIsStillADump) {
    Archive archive;
    Install install;
    install.toolchain("file://" + archive.zip.string(), archive.sha, archive.size);
    fs::copy_file(kDump, install.root / "-retail.nds");
    Result run;
    // The dump is named relatively, and install.root, where the copy made above lies, is passed as
    // run_process's third argument.
    run.code = launcher::run_process({(install.root / "vk3-frontend.exe").string(), "--prepare", "-retail.nds"},
                                     run.output, install.root.string());
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(install.has("cache/modules/ok"));
}

TEST(Prepare, CompilerFromALoopbackHttpServerThenNothingToDo) {
    Archive archive;
    // A non-positive port means the server did not start, and the test ends before anything
    // depends on it.
    LoopbackServer server(archive.dir);
    ASSERT_GT(server.port, 0);
    Install install;
    // Extraction is marked done, so the job goes straight to fetching the compiler and prints the
    // download step.
    install.extracted();
    std::string url = server.url("llvm.zip");
    install.toolchain(url, archive.sha, archive.size);
    Result run = install.prepare();
    ASSERT_EQ(run.code, 0) << run.output;
    // The KB figure is the archive size divided by 1024 and rounded to the nearest: 3500 bytes
    // gives 3.42, printed as 3 KB.
    EXPECT_NE(run.output.find("[prepare] Downloading the compiler (" + std::to_string(std::lround(archive.size / 1024.0)) +
                              " KB, only the first time)\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(install.has("toolchain/tc/" + kDriver));
    EXPECT_FALSE(install.has("toolchain/download.zip"));

    // Installed now: a second run only reports its end, and changes nothing.
    fs::file_time_type stamp = fs::last_write_time(install.root / "toolchain/tc" / kDriver);
    run = install.prepare();
    ASSERT_EQ(run.code, 0) << run.output;
    std::string steps;
    std::istringstream lines(run.output);
    // Only step lines are kept. Progress lines end with '%' and are dropped, so a second run must
    // show nothing but its final line.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[prepare] ", 0) == 0 && line.back() != '%') steps += line + "\n";
    EXPECT_EQ(steps, "[prepare] Done!\n");
    // An unchanged time stamp on the driver shows the second run did not unpack again.
    EXPECT_EQ(fs::last_write_time(install.root / "toolchain/tc" / kDriver), stamp);
}

TEST(Prepare, ArchivePlacedByHandIsUsedWithoutDownloading) {
    Archive archive;
    Install install;
    install.extracted();
    install.toolchain("http://127.0.0.1:9/unreachable.zip", archive.sha, archive.size);
    fs::create_directories(install.root / "toolchain");
    // The archive goes to the very name the launcher downloads to, with the digest and size it was
    // described with.
    fs::copy_file(archive.zip, install.root / "toolchain/download.zip");
    Result run = install.prepare();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.output.find("Downloading"), std::string::npos) << run.output;
    EXPECT_TRUE(install.has("toolchain/tc/" + kDriver));
    // A hand-placed archive is removed once unpacked, as a downloaded one is.
    EXPECT_FALSE(install.has("toolchain/download.zip"));
}

// Two refusals that come before any step runs: first no sdk/version.txt, then an sdk but no dump
// while nothing is extracted.
TEST(Prepare, RefusesWithoutSdkOrDump) {
    Install install;
    fs::remove(install.root / "sdk/version.txt");
    Result run = install.prepare();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("error: no sdk/ next to the launcher\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[prepare]"), std::string::npos);

    // The sdk is restored and a compiler description given, so in the second run the missing dump
    // is what the job is short of.
    install.toolchain("file:///nowhere", "", 0);
    put(install.root / "sdk/version.txt", "1\n");
    run = install.prepare();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("error: the dump is needed: vk3-frontend --prepare <dump.nds>\n"), std::string::npos)
        << run.output;
    // Neither refusal prints a [prepare] step line, since both come before the job begins.
    EXPECT_EQ(run.output.find("[prepare]"), std::string::npos);
}

// Every failure of the job: exit code 1, "error: " and the message in the installation's
// language, and what stays behind.
namespace {

#ifdef _WIN32
// The separator the launcher writes in paths it prints; the expected messages are built with it.
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

// "/nowhere/llvm.zip" as the platform writes it.
std::string nowhere() {
    fs::path path = "/nowhere/llvm.zip";
    return test_support::utf8(path.make_preferred());
}

// The console's last line: "error: " and the message's first paragraph.
std::string error_line(const std::string& output) {
    // rfind finds the last "error: ", which starts the console's final line. If no line break
    // follows, find returns npos and substr takes everything to the end. If there is no error at
    // all the result is empty, which fails any equality check.
    const size_t at = output.rfind("error: ");
    return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

}  // namespace

// A failed download's one console line keeps what to do without internet, the archive's path
// written as the platform writes paths.
TEST(Prepare, AFailedDownloadSaysOnItsConsoleLineWhatToDoOffline) {
    // Each language runs in a fresh installation, so the Portuguese setting never carries into the
    // English pass.
    for (bool pt : {false, true}) {
        Install install;
        install.extracted();
        if (pt) install.portuguese();
        install.toolchain("http://127.0.0.1:9/llvm.zip", "ab", 0);
        const Result run = install.prepare();
        EXPECT_EQ(run.code, 1) << run.output;
        // Where the launcher wants the archive: base already ends in a separator, and the
        // platform's separator is used inside.
        const std::string zip = install.base + "toolchain" + kSeparator + "download.zip";
        const std::string line = error_line(run.output);
        EXPECT_EQ(line.rfind(pt ? "error: Não foi possível baixar o compilador: curl: (7) "
                                : "error: Could not download the compiler: curl: (7) ", 0),
                  0u) << run.output;
        const std::string offline = pt ? " Confira a conexão. Sem internet, baixe http://127.0.0.1:9/llvm.zip e coloque o arquivo em "
                                       : " Check the connection. Without internet, download http://127.0.0.1:9/llvm.zip and put the file at ";
        // The tail compared is the offline advice plus the archive path plus two full stops, one
        // ending curl's own text and one ending the message. std::min keeps the subtraction from
        // wrapping when the line is shorter; the whole line is then compared, and fails.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), offline.size() + zip.size() + 2)), "." + offline + zip + ".")
            << "curl's text ends with a full stop\n" << run.output;
        // curl's line in the log, and no empty line after it
        const std::string log = lf(slurp(install.root / "logs/launcher.log"));
        // The log keeps curl's text after the download's exit code. The check below requires that
        // no blank line follows it, so curl's own trailing line break is not doubled.
        const size_t at = log.find("[prepare] download failed (7): curl: (7) ");
        ASSERT_NE(at, std::string::npos) << log;
        const size_t end = log.find('\n', at);
        ASSERT_NE(end, std::string::npos) << log;
        EXPECT_NE(log.substr(end, 2), "\n\n") << log;
    }
}

// Without the system's curl or tar the message names the tool and where it was looked for.
TEST(Prepare, AMissingSystemToolIsNamedWithWhereItWasLookedFor) {
    Archive archive;
    const fs::path tools = make_temp("ferramentas ção 日本");
    // The launcher is pointed at an empty folder for its system tools, so neither curl nor tar is
    // found there.
    test_support::set_env("VK3_SYSTEM_TOOLS", test_support::utf8(tools));
    // system_tool gives the path the launcher would look at under this setting; the expected
    // messages name exactly that path and its file name.
    const std::string curl = launcher::system_tool("curl"), tar = launcher::system_tool("tar");
    auto name = [](const std::string& path) { return kiln::utf8_string(kiln::fs_path(path).filename()); };
    // With download true the job needs curl first. With false a valid archive is already in place,
    // so only tar is reached.
    for (bool download : {true, false}) {
        Install install;
        install.extracted();
        if (download) {
            install.toolchain("http://127.0.0.1:9/llvm.zip", "ab", 0);
        } else {  // the archive is there: only tar is needed
            fs::create_directories(install.root / "toolchain");
            fs::copy_file(archive.zip, install.root / "toolchain/download.zip");
            // The digest and size match the placed archive, so the download is skipped and the job
            // fails only when unpacking.
            install.toolchain("http://127.0.0.1:9/llvm.zip", archive.sha, archive.size);
        }
        const Result run = install.prepare();
        EXPECT_EQ(run.code, 1) << run.output;
        const std::string zip = install.base + "toolchain" + kSeparator + "download.zip";
        EXPECT_EQ(error_line(run.output),
                  download ? "error: The system tool " + name(curl) + " is missing: it was looked for at " + curl +
                                 ". Download http://127.0.0.1:9/llvm.zip in a browser and put the file at " + zip + "."
                           : "error: Could not extract the compiler. The system tool " + name(tar) +
                                 " is missing: it was looked for at " + tar + ".")
            << run.output;
    }
    {  // the same way round in Portuguese, with no word on the connection
        // The Portuguese curl message is checked only by its tail, and must not mention the
        // internet, since a missing tool says nothing about the connection.
        Install install;
        install.extracted();
        install.portuguese();
        install.toolchain("http://127.0.0.1:9/llvm.zip", "ab", 0);
        const Result run = install.prepare();
        const std::string zip = install.base + "toolchain" + kSeparator + "download.zip";
        const std::string line = error_line(run.output);
        EXPECT_TRUE(
            line.ends_with(". Baixe http://127.0.0.1:9/llvm.zip pelo navegador e coloque o arquivo em " + zip + "."))
            << run.output;
        EXPECT_EQ(line.find("internet"), std::string::npos) << run.output;
    }
    // The variable is cleared before its folder goes, so later tests use the real tools.
    test_support::unset_env("VK3_SYSTEM_TOOLS");
    fs::remove_all(tools);
}

// Table-driven. Each row sets up one failure and gives its expected message in English and
// Portuguese, plus checks on what stays behind. The loop at the end runs every row in both
// languages and checks the console's last two lines and the full log.
TEST(Prepare, FailuresInBothLanguages) {
    Archive archive;
    LoopbackServer server(archive.dir);
    ASSERT_GT(server.port, 0);
    const std::string file_url = "file://" + archive.zip.string();
    const std::string http_url = server.url("llvm.zip");
    // Which dump is passed: none, the supported one, a text file, or the refused modified one.
    enum Dump { kNone, kRetail, kNotADump, kModified };
    using Text = std::function<std::string(const Install&)>;
    // Wraps a fixed text as a Text, for rows whose message does not name any path of the
    // installation.
    auto same = [](const char* s) { return Text([s](const Install&) { return std::string(s); }); };
    // en and pt may hold several paragraphs, split by a blank line. The console is checked against
    // the first paragraph only, the log against the whole text.
    struct Row {
        const char* what;
        Dump dump;
        std::function<void(const Install&)> setup;
        Text en, pt;  // the message after "error: " (its start)
        std::function<void(const Install&)> check;
    };
    const std::vector<Row> rows = {
        {"not a dump", kNotADump, [](const Install& i) { put(i.root / "notes.txt", "hello"); },
         same("This file is not a known dump of Velmora Kickoff 3 - The Grumhorn (TKVP)."),
         same("Este arquivo não é um dump conhecido de Velmora Kickoff 3 - The Grumhorn (TKVP)."),
         [](const Install& i) { EXPECT_FALSE(i.has("tkvp.pak")); }},
        {"modified dump", kModified, [](const Install&) {},
         same("This dump is a modified version (fan-translation) that is not supported yet.\n\n"
              "Use the dump of the original cartridge, without modifications."),
         same("Este dump é uma versão modificada (fan-translation) que ainda não é suportada.\n\n"
              "Use o dump do cartucho original, sem modificações."),
         [](const Install& i) { EXPECT_FALSE(i.has("tkvp.pak")); }},
        {"dsd fails", kRetail,
         [](const Install& i) { stand_in(i.root / "sdk/bin/dsd.exe", {{"eprint", "broken\n"}, {"exit", "3"}}); },
         same("The code extraction (dsd) failed. See logs/launcher.log for details."),
         same("A extração do código (dsd) falhou. Veja os detalhes em logs/launcher.log."),
         [](const Install& i) {
             EXPECT_TRUE(i.has("tkvp.pak"));
             EXPECT_FALSE(i.has("cache/modules"));
             // dsd's exit code 3 and its standard error are copied into the log under the failure
             // line.
             EXPECT_NE(lf(slurp(i.root / "logs/launcher.log")).find("[prepare] dsd failed (3):\nbroken\n"), std::string::npos);
         }},
        {"dsd without overlays", kRetail,
         [](const Install& i) { stand_in(i.root / "sdk/bin/dsd.exe", {{"mkdir", "$6/arm9"}}); },
         [](const Install& i) { return "Could not write to " + native(i.root / "cache/modules/") + "."; },
         [](const Install& i) { return "Não foi possível gravar em " + native(i.root / "cache/modules/") + "."; },
         [](const Install& i) {
             EXPECT_FALSE(i.has("cache/modules/ok"));
             EXPECT_FALSE(i.has("cache/extract"));
         }},
        {"no server", kNone, [](const Install& i) { i.toolchain("http://127.0.0.1:9/llvm.zip", "ab", 0); },
         same("Could not download the compiler:\ncurl: (7) Failed to connect to 127.0.0.1 port 9"),
         same("Não foi possível baixar o compilador:\ncurl: (7) Failed to connect to 127.0.0.1 port 9"),
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/tc")); }},
        {"larger than its size", kNone, [&](const Install& i) { i.toolchain(http_url, archive.sha, 100); },
         same("Could not download the compiler:\ncurl: (63)"), same("Não foi possível baixar o compilador:\ncurl: (63)"),
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/tc")); }},
        // a file on this computer is copied, never downloaded
        {"larger than its size, from a file", kNone, [&](const Install& i) { i.toolchain(file_url, archive.sha, 100); },
         [&](const Install& i) {
             // From a file the size check is the launcher's own, and the message names the file.
             // From HTTP the limit is left to curl, whose exit 63 the row above expects.
             return native(archive.zip) + " is larger than the 100 bytes of sdk/toolchain.txt. Put the compiler archive "
                                          "there, or at " + i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [&](const Install& i) {
             return native(archive.zip) + " tem mais que os 100 bytes do sdk/toolchain.txt. Coloque o arquivo do "
                                          "compilador lá, ou em " + i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             // Refused before copying, so nothing ever reaches download.zip.
             EXPECT_FALSE(i.has("toolchain/tc"));
             EXPECT_FALSE(i.has("toolchain/download.zip"));
         }},
        // a file on this computer: where it is missing, and no word on the connection
        {"archive missing from the installation", kNone, [](const Install& i) { i.toolchain("file:sdk/gone.zip", "ab", 0); },
         [](const Install& i) {
             // file:sdk/gone.zip resolves inside the installation, and the message prints that
             // path with the platform's separator.
             return "The compiler archive is missing: there is no file at " + i.base + "sdk" + kSeparator +
                    "gone.zip. Put the archive there, or at " + i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             return "Falta o arquivo do compilador: não há arquivo em " + i.base + "sdk" + kSeparator +
                    "gone.zip. Coloque o arquivo lá, ou em " + i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/download.zip")); }},
        {"file:// archive missing", kNone, [](const Install& i) { i.toolchain("file:///nowhere/llvm.zip", "ab", 0); },
         [](const Install& i) {
             return "The compiler archive is missing: there is no file at " + nowhere() +
                    ". Put the archive there, or at " + i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             return "Falta o arquivo do compilador: não há arquivo em " + nowhere() + ". Coloque o arquivo lá, ou em " +
                    i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install&) {}},
        {"relative address out of the installation", kNone,
         [&](const Install& i) { i.toolchain("file:sdk/../../llvm.zip", archive.sha, archive.size); },
         same("The compiler's address in sdk/toolchain.txt (url=file:sdk/../../llvm.zip) names no file inside the "
              "installation folder."),
         same("O endereço do compilador no sdk/toolchain.txt (url=file:sdk/../../llvm.zip) não indica um arquivo "
              "dentro da pasta de instalação."),
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/download.zip")); }},
        {"wrong digest", kNone, [&](const Install& i) { i.toolchain(http_url, std::string(64, 'a'), archive.size); },
         same("The downloaded compiler is corrupted (different SHA-256). Try again."),
         same("O compilador baixado está corrompido (SHA-256 diferente). Tente de novo."),
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/download.zip")); }},
        // the installation's own archive: nothing was downloaded, so another try cannot help
        {"wrong digest, in the installation", kNone,
         [&](const Install& i) {
             // The file is in place, but a digest of 64 'a' characters will not match it, so the
             // message blames the installation's file rather than a download.
             fs::copy_file(archive.zip, i.root / "sdk/llvm.zip");
             i.toolchain("file:sdk/llvm.zip", std::string(64, 'a'), archive.size);
         },
         [](const Install& i) {
             return native(i.root / "sdk/llvm.zip") +
                    " is not the expected compiler archive (different SHA-256). Put the right archive there, or at " +
                    i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             return native(i.root / "sdk/llvm.zip") +
                    " não é o arquivo do compilador esperado (SHA-256 diferente). Coloque o arquivo certo lá, ou em " +
                    i.base + "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             EXPECT_FALSE(i.has("toolchain/download.zip"));
             // The installation's own archive is never deleted on a mismatch.
             EXPECT_TRUE(i.has("sdk/llvm.zip"));
         }},
        {"a folder at the installation's archive", kNone,
         [&](const Install& i) {
             // Writing a file under sdk/llvm.zip makes that name a folder with one file in it.
             put(i.root / "sdk/llvm.zip/inner.txt", "not an archive");
             i.toolchain("file:sdk/llvm.zip", archive.sha, archive.size);
         },
         [](const Install& i) {
             return native(i.root / "sdk/llvm.zip") +
                    " is a folder, not the compiler archive. Put the compiler archive there, or at " + i.base +
                    "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             return native(i.root / "sdk/llvm.zip") +
                    " é uma pasta, não o arquivo do compilador. Coloque o arquivo do compilador lá, ou em " + i.base +
                    "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             EXPECT_FALSE(i.has("toolchain/download.zip"));
             // The folder and its content are left exactly as they were.
             EXPECT_EQ(slurp(i.root / "sdk/llvm.zip/inner.txt"), "not an archive");
         }},
        {"a folder at a file:// address", kNone,
         [&](const Install& i) {
             put(i.root / "elsewhere/llvm.zip/inner.txt", "not an archive");
             i.toolchain("file://" + (i.root / "elsewhere/llvm.zip").string(), archive.sha, archive.size);
         },
         [](const Install& i) {
             return native(i.root / "elsewhere/llvm.zip") +
                    " is a folder, not the compiler archive. Put the compiler archive there, or at " + i.base +
                    "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) {
             return native(i.root / "elsewhere/llvm.zip") +
                    " é uma pasta, não o arquivo do compilador. Coloque o arquivo do compilador lá, ou em " + i.base +
                    "toolchain" + kSeparator + "download.zip.";
         },
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/download.zip")); }},
        // a folder where the archive goes is named as one, whatever the archive's source
        {"a folder at the archive's name, for the installation's archive", kNone,
         [&](const Install& i) {
             // A folder standing where download.zip goes is named in the message and left
             // untouched, whether the archive comes from the installation (this row) or the server
             // (next row).
             put(i.root / "toolchain/download.zip/inner.txt", "kept");
             fs::copy_file(archive.zip, i.root / "sdk/llvm.zip");
             i.toolchain("file:sdk/llvm.zip", archive.sha, archive.size);
         },
         [](const Install& i) { return "There is a folder at " + native(i.root / "toolchain/download.zip") +
                                       ", where the compiler archive goes. Move it away and try again."; },
         [](const Install& i) { return "Há uma pasta em " + native(i.root / "toolchain/download.zip") +
                                       ", onde fica o arquivo do compilador. Tire-a de lá e tente de novo."; },
         [](const Install& i) { EXPECT_EQ(slurp(i.root / "toolchain/download.zip/inner.txt"), "kept"); }},
        {"a folder at the archive's name, for a download", kNone,
         [&](const Install& i) {
             put(i.root / "toolchain/download.zip/inner.txt", "kept");
             i.toolchain(http_url, archive.sha, archive.size);
         },
         [](const Install& i) { return "There is a folder at " + native(i.root / "toolchain/download.zip") +
                                       ", where the compiler archive goes. Move it away and try again."; },
         [](const Install& i) { return "Há uma pasta em " + native(i.root / "toolchain/download.zip") +
                                       ", onde fica o arquivo do compilador. Tire-a de lá e tente de novo."; },
         [](const Install& i) { EXPECT_EQ(slurp(i.root / "toolchain/download.zip/inner.txt"), "kept"); }},
        // one byte more than the SDK says: refused before a byte is copied
        {"larger than its size, in the installation", kNone,
         [&](const Install& i) {
             // The declared size is one byte under the real one, the smallest case that must be
             // refused.
             fs::copy_file(archive.zip, i.root / "sdk/llvm.zip");
             i.toolchain("file:sdk/llvm.zip", archive.sha, archive.size - 1);
         },
         [&](const Install& i) {
             return native(i.root / "sdk/llvm.zip") + " is larger than the " + std::to_string(archive.size - 1) +
                    " bytes of sdk/toolchain.txt. Put the compiler archive there, or at " + i.base + "toolchain" +
                    kSeparator + "download.zip.";
         },
         [&](const Install& i) {
             return native(i.root / "sdk/llvm.zip") + " tem mais que os " + std::to_string(archive.size - 1) +
                    " bytes do sdk/toolchain.txt. Coloque o arquivo do compilador lá, ou em " + i.base + "toolchain" +
                    kSeparator + "download.zip.";
         },
         [](const Install& i) {
             EXPECT_FALSE(i.has("toolchain/download.zip"));
             EXPECT_FALSE(i.has("toolchain/tc"));
             const std::string log = lf(slurp(i.root / "logs/launcher.log"));
             // No "Checking the download" step in either language: the size is compared before any
             // copy or digest.
             EXPECT_EQ(log.find("[prepare] Checking the download"), std::string::npos) << log;
             EXPECT_EQ(log.find("[prepare] Conferindo o download"), std::string::npos) << log;
         }},
        {"not an archive", kNone,
         [](const Install& i) {
             put(i.root / "toolchain/download.zip", "not a zip at all");
             // The digest is taken from the junk itself, so the digest check passes and the
             // failure comes from unpacking. The URL is never used because a file is already at
             // download.zip.
             i.toolchain("http://127.0.0.1:9/x", sha256sum(i.root / "toolchain/download.zip"), 0);
         },
         same("Could not extract the compiler.\n"), same("Não foi possível extrair o compilador.\n"),
         [](const Install& i) {
             EXPECT_TRUE(i.has("toolchain/download.zip"));
             EXPECT_FALSE(i.has("toolchain/.unpacking"));
         }},
        {"archive cut short", kNone,
         [&](const Install& i) {
             // Half the zip's bytes, with a matching digest: a truncated archive that only
             // unpacking can catch.
             std::string bytes = slurp(archive.zip);
             put(i.root / "toolchain/download.zip", bytes.substr(0, bytes.size() / 2));
             i.toolchain("http://127.0.0.1:9/x", sha256sum(i.root / "toolchain/download.zip"), 0);
         },
         same("Could not extract the compiler.\n"), same("Não foi possível extrair o compilador.\n"),
         [](const Install& i) {
             EXPECT_FALSE(i.has("toolchain/tc"));
             EXPECT_FALSE(i.has("toolchain/.unpacking"));
         }},
        {"archive without the driver", kNone,
         [&](const Install& i) { i.toolchain(file_url, archive.sha, archive.size, "other"); },
         same("Could not extract the compiler.\n"), same("Não foi possível extrair o compilador.\n"),
         [](const Install& i) {
             // nothing half-installed is left, and the archive stays for the next try
             EXPECT_FALSE(i.has("toolchain/tc"));
             EXPECT_FALSE(i.has("toolchain/.unpacking"));
             EXPECT_TRUE(i.has("toolchain/download.zip"));
             // tar exited 0, yet the job fails, because the folder named by dir=other is not in
             // the unpacked archive.
             EXPECT_NE(lf(slurp(i.root / "logs/launcher.log")).find("[prepare] tar failed (0): "), std::string::npos);
         }},
        {"no digest and no archive", kNone, [](const Install& i) { i.toolchain("http://127.0.0.1:9/x", "", 0); },
         same("Could not extract the compiler.\n"), same("Não foi possível extrair o compilador.\n"),
         [](const Install& i) {
             // the empty digest is what a missing archive hashes to: nothing is downloaded
             std::string log = lf(slurp(i.root / "logs/launcher.log"));
             EXPECT_EQ(log.find("[prepare] Downloading"), std::string::npos) << log;
             EXPECT_EQ(log.find("[prepare] Baixando"), std::string::npos) << log;
             // With no download, the job goes on to tar, which has no archive to read and fails.
             EXPECT_NE(log.find("[prepare] tar failed ("), std::string::npos) << log;
             EXPECT_FALSE(i.has("toolchain/download.zip"));
         }},
        // the SDK's own file, fuzzed: a folder that leads out of toolchain/, and sizes past 2^64
        {"dir outside toolchain/", kNone, [&](const Install& i) { i.toolchain(file_url, archive.sha, archive.size, "../../.."); },
         same("The compiler folder in sdk/toolchain.txt (dir=../../..) is not a plain folder name."),
         same("A pasta do compilador no sdk/toolchain.txt (dir=../../..) não é um nome simples de pasta."),
         [](const Install& i) {
             EXPECT_FALSE(i.has("toolchain/download.zip"));
             EXPECT_FALSE(i.has("toolchain/.unpacking"));
         }},
        {"dir with a backslash", kNone, [&](const Install& i) { i.toolchain(file_url, archive.sha, archive.size, "..\\tc"); },
         same("The compiler folder in sdk/toolchain.txt (dir=..\\tc) is not a plain folder name."),
         same("A pasta do compilador no sdk/toolchain.txt (dir=..\\tc) não é um nome simples de pasta."),
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/download.zip")); }},
        {"size beyond 2^64", kNone,
         [](const Install& i) {
             // 18446744073709551617 is 2^64 + 1. Saturated, it becomes 2^64 − 1 bytes, printed
             // below as 17592186044416 MB, which is 2^44. Wrapped, it would be 1 byte.
             put(i.root / "sdk/toolchain.txt", "url=http://127.0.0.1:9/llvm.zip\nsha256=ab\nsize=18446744073709551617\ndir=tc\n");
         },
         same("Could not download the compiler:\n"), same("Não foi possível baixar o compilador:\n"),
         [](const Install& i) {
             // saturated as strtoull does, not wrapped to 1 byte
             std::string log = lf(slurp(i.root / "logs/launcher.log"));
             EXPECT_NE(log.find(" (17592186044416 MB, "), std::string::npos) << log;
         }},
        {"url that reads as an option", kNone, [](const Install& i) { i.toolchain("-K/etc/passwd", "ab", 0); },
         same("Could not download the compiler:\n"), same("Não foi possível baixar o compilador:\n"),
         [](const Install& i) { EXPECT_FALSE(i.has("toolchain/download.zip")); }},
        {"a folder with files at the build lock", kNone,
         [](const Install& i) {
             // The job reaches the build, where the lock is taken. A folder holding a file stands
             // at the lock's name, so it cannot be removed as an empty folder could.
             i.needs_building();
             put(i.root / "cache/build.lock/keep.txt", "kept");
         },
         [](const Install& i) {
             return "Something that is not a lock file stands at " + native(i.root / "cache/build.lock") +
                    " and could not be replaced (";
         },
         [](const Install& i) {
             return "Há algo que não é um arquivo de trava em " + native(i.root / "cache/build.lock") +
                    " e não foi possível substituí-lo (";
         },
         [](const Install& i) {
             // The folder's content survives, and no build folder is made.
             EXPECT_EQ(slurp(i.root / "cache/build.lock/keep.txt"), "kept");
             EXPECT_FALSE(i.has("cache/build")) << "nothing is built without the lock";
         }},
        // the system's reason names the program where its text has a place for it, and the path
        // reads with one separator
        {"armlift is no program", kNone,
         [](const Install& i) {
             i.needs_building();
             fs::remove(i.root / "sdk/bin/armlift.exe");
             // armlift.exe becomes a text file, so starting it fails in the system. The log then
             // shows exit -1 followed by the system's reason.
             put(i.root / "sdk/bin/armlift.exe", "hello\n");
         },
         same("The recompilation failed. See logs/launcher.log for details."),
         same("A recompilação falhou. Veja os detalhes em logs/launcher.log."),
         [](const Install& i) {
             const std::string log = lf(slurp(i.root / "logs/launcher.log"));
             const std::string start = "[prepare] armlift failed (-1):\ncannot start " + native(i.root / "sdk/bin/armlift.exe") + ": ";
             const size_t at = log.find(start);
             ASSERT_NE(at, std::string::npos) << log;
             // reason runs from just after the expected prefix to the end of that line.
             const std::string reason = log.substr(at + start.size(), log.find('\n', at + start.size()) - at - start.size());
             EXPECT_FALSE(reason.empty()) << log;
             // No '%' may remain in the reason. Where the system's text has a place for the
             // program it is filled, and with backslash paths the filled text must name
             // armlift.exe.
             EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
             if (kSeparator == '\\') {
                 EXPECT_NE(reason.find("armlift.exe"), std::string::npos) << reason;
             }
         }},
        // the disk fills while armlift writes the sources, after the compiler was downloaded: the
        // message names what the rest of the build needs, not what the download needed
        {"a full disk under armlift", kNone,
         [](const Install& i) {
             // tkvp.exe is removed, but the driver is not put in place, so the compiler is
             // installed from file_url first. The log check below proves that step ran before
             // armlift failed.
             fs::remove(i.root / "tkvp.exe");
             stand_in(i.root / "sdk/bin/armlift.exe",
                      {{"mkdir", "$2"}, {"eprint", "error: cannot write $2/f_0.cpp: No space left on device\n"}, {"exit", "1"}});
         },
         [](const Install& i) { return "The disk is full: the folder " + i.base + " has "; },
         [](const Install& i) { return "O disco está cheio: a pasta " + i.base + " tem "; },
         [](const Install& i) {
             const std::string log = lf(slurp(i.root / "logs/launcher.log"));
             EXPECT_TRUE(log.find("[prepare] Installing the compiler\n") != std::string::npos ||
                         log.find("[prepare] Instalando o compilador\n") != std::string::npos)
                 << log;
             // The full-disk message gives the free space and the roughly 32 MB the rest of the
             // build needs, in whichever language the row runs.
             EXPECT_TRUE(log.find(" free, and preparing the game needs about 32 MB.") != std::string::npos ||
                         log.find(" livres, e preparar o jogo precisa de cerca de 32 MB.") != std::string::npos)
                 << log;
         }},
        // the compiler's own words for a full disk, with a stack dump longer than a log line
        // and no line end after it
        {"a full disk under the compiler", kNone,
         [](const Install& i) {
             i.needs_building();
             std::string dump = "fatal error: error in backend: IO failure on output stream: No space left on device\n"
                                "PLEASE submit a bug report\nStack dump:\n";
             // 26 frames of over 200 characters each, and a final line with no line end, make a
             // report longer than a log line.
             for (int frame = 0; frame < 26; ++frame)
                 dump += "#" + std::to_string(frame) + " 0x00007f" + std::string(200, 'a') + "\n";
             dump += "clang++: error: clang frontend command failed";
             stand_in(i.root / "toolchain/tc" / kDriver, {{"mkdir", "$here/../../../cache/build/obj/partial"},
                                                          {"eprint", dump},
                                                          {"exit", "1"}});
         },
         [](const Install& i) { return "The disk is full: the folder " + i.base + " has "; },
         [](const Install& i) { return "O disco está cheio: a pasta " + i.base + " tem "; },
         [](const Install& i) {
             const std::string log = lf(slurp(i.root / "logs/launcher.log"));
             EXPECT_NE(log.find("No space left on device"), std::string::npos);
             EXPECT_NE(log.find("PLEASE submit a bug report\nStack dump:\n#0 "), std::string::npos) << "kept in the log";
             EXPECT_TRUE(log.find(" free, and preparing the game needs about 32 MB.") != std::string::npos ||
                         log.find(" livres, e preparar o jogo precisa de cerca de 32 MB.") != std::string::npos)
                 << log;
             EXPECT_FALSE(i.has("cache/build")) << "the half-made build gives its space back";
             EXPECT_FALSE(i.has("tkvp.exe"));
         }},
    };
    for (const Row& row : rows) {
        for (bool pt : {false, true}) {
            Install install;
            // Every row starts from a good compiler description, which setup may then overwrite.
            install.toolchain(file_url, archive.sha, archive.size);
            // Rows with a dump run the extraction; the rest start extracted so they reach the
            // compiler steps.
            if (row.dump == kNone) install.extracted();
            if (pt) install.portuguese();
            row.setup(install);
            // For kNotADump the dump is notes.txt, which that row's setup writes into the
            // installation.
            std::string dump = row.dump == kRetail    ? kDump
                               : row.dump == kModified ? kModifiedDump
                               : row.dump == kNotADump ? install.base + "notes.txt"
                                                       : "";
            Result run = install.prepare(dump);
            std::string where = std::string(row.what) + (pt ? " (pt)\n" : "\n") + run.output;
            EXPECT_EQ(run.code, 1) << where;
            // the console ends with the step and the failure, one line each; the log has the whole text
            const std::string expected = (pt ? row.pt : row.en)(install);
            const std::string stopped = pt ? "[prepare] Parou: " : "[prepare] Stopped: ";
            // The last "Stopped:" line begins the console's ending; rfind skips any earlier
            // output.
            const size_t end_at = run.output.rfind(stopped);
            ASSERT_NE(end_at, std::string::npos) << where;
            EXPECT_TRUE(end_at == 0 || run.output[end_at - 1] == '\n') << "the step's line starts a line\n" << where;
            const std::string end = run.output.substr(end_at);
            const size_t first_break = end.find('\n');
            ASSERT_NE(first_break, std::string::npos) << where;
            // After the step line the console must show "error: " and exactly the first paragraph
            // of the message; 7 is the length of "error: ".
            EXPECT_EQ(end.substr(first_break + 1, 7 + kiln::first_paragraph(expected).size()),
                      "error: " + kiln::first_paragraph(expected)) << where;
            // The only line break after the step line must be the last character. For end = "S",
            // break, "error: m", break (11 characters), first_break is 1 and the next break is
            // found at 8, which is 11 − 1 − 2.
            EXPECT_EQ(end.substr(first_break + 1).find('\n'), end.size() - first_break - 2) << where;
            // The log keeps the whole message, every paragraph.
            EXPECT_NE(lf(slurp(install.root / "logs/launcher.log")).find("error: " + expected), std::string::npos) << where;
            EXPECT_NE(run.output.find(pt ? "[prepare] Parou: " : "[prepare] Stopped: "), std::string::npos) << where;
            // Stack dumps from a failing tool reach only the log, never the console.
            EXPECT_EQ(run.output.find("Stack dump:"), std::string::npos) << "a crash report stays in the log\n" << where;
            row.check(install);
        }
    }
}

namespace {

// The process ids that a stand-in wrote to a file, one a line.
std::vector<int> ids_in(const fs::path& file) {
    std::vector<int> ids;
    std::istringstream lines(slurp(file));
    // Empty lines are skipped; a line with no number becomes 0 through atoi.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(std::atoi(line.c_str()));
    return ids;
}

}  // namespace

// A second launcher beside a running build, in either language, is refused at once and leaves
// the running build's folder alone; the running one goes on to its own end.
TEST(Prepare, ASecondBuildBesideARunningOneIsRefused) {
    Install install;
    install.needs_building();
    const fs::path hold = install.root / "armlift-holds";
    stand_in(install.root / "sdk/bin/armlift.exe",
             {{"mkdir", "$2"}, {"touch", test_support::utf8(hold)}, {"hold", test_support::utf8(hold)}, {"exit", "3"}});
    Result first;
    // The first launcher runs on its own thread; the main thread waits for the hold file, the sign
    // that armlift runs under the lock.
    std::thread running([&] { first = install.prepare(); });
    ASSERT_TRUE(eventually([&] { return fs::exists(hold); }));
    for (bool pt : {false, true}) {
        if (pt) install.portuguese();
        // Both languages are tried against the same running build; the second pass sets Portuguese
        // in the shared installation.
        const Result second = install.prepare();
        EXPECT_EQ(second.code, 1) << second.output;
        EXPECT_EQ(error_line(second.output),
                  pt ? "error: Outro launcher está preparando o jogo nesta instalação. Tente de novo quando ele terminar."
                     : "error: Another launcher is preparing the game in this installation. Try again once it has finished.")
            << second.output;
        EXPECT_TRUE(install.has("cache/build/manifest.tsv")) << "the running build's folder stays";
        EXPECT_TRUE(install.has("cache/build/obj"));
    }
    // Removing hold lets armlift go on to exit 3, so the first run fails and logs that code.
    fs::remove(hold);
    running.join();
    EXPECT_EQ(first.code, 1);
    EXPECT_NE(first.output.find("[prepare] armlift failed (3):"), std::string::npos) << first.output;
}

// Whatever stands at the lock's name (a folder, a link that leads nowhere, a link to a folder)
// is replaced by a lock file, never followed: a second launcher beside the first is refused.
TEST(Prepare, TheBuildLockHoldsWhateverStandsAtItsName) {
    // Each kind stands at the lock's name before the job starts. Where the system refuses to make
    // that kind, the test prints why and skips it.
    for (const char* kind : {"folder", "dangling link", "link to a folder"}) {
        Install install;
        install.needs_building();
        const fs::path lock = install.root / "cache/build.lock", target = install.root / "elsewhere";
        std::error_code ec;
        if (std::string(kind) == "folder") fs::create_directories(lock, ec);
        if (std::string(kind) == "dangling link") fs::create_symlink(target, lock, ec);
        if (std::string(kind) == "link to a folder") {
            fs::create_directories(target);
            fs::create_directory_symlink(target, lock, ec);
        }
        // ec holds the error of whichever creation ran for this kind; the other calls are skipped
        // by their own conditions.
        if (ec) {
            std::printf("no %s here: %s\n", kind, ec.message().c_str());
            continue;
        }
        const fs::path hold = install.root / "armlift-holds";
        // a second armlift beside the first one ends at once
        stand_in(install.root / "sdk/bin/armlift.exe", {{"if-exists", test_support::utf8(hold), "exit", "4"},
                                                        {"mkdir", "$2"},
                                                        {"touch", test_support::utf8(hold)},
                                                        {"hold", test_support::utf8(hold)},
                                                        {"exit", "3"}});
        // The if-exists step ends a second armlift with 4 before it touches anything, so only the
        // lock keeps a second build out. The first armlift holds until hold is removed, then exits
        // 3.
        Result first;
        std::thread running([&] { first = install.prepare(); });
        ASSERT_TRUE(eventually([&] { return fs::exists(hold); })) << kind;
        const Result second = install.prepare();
        EXPECT_EQ(second.code, 1) << kind << "\n" << second.output;
        EXPECT_EQ(error_line(second.output),
                  "error: Another launcher is preparing the game in this installation. Try again once it has finished.")
            << kind << "\n" << second.output;
        EXPECT_TRUE(install.has("cache/build/manifest.tsv")) << kind << ": the running build's folder stays";
        // What stood at the name was replaced by a regular file; a link was not followed.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock))) << kind;
        fs::remove(hold);
        running.join();
        EXPECT_NE(first.output.find("[prepare] armlift failed (3):"), std::string::npos) << kind << "\n" << first.output;
        // a link's target is not the lock's business
        EXPECT_EQ(fs::exists(target), std::string(kind) == "link to a folder") << kind;
        // Only the link-to-folder kind creates target, and it must stay empty: nothing was written
        // through the link.
        if (fs::exists(target)) {
            EXPECT_TRUE(fs::is_empty(target)) << kind;
        }
    }
}

// However the launcher ends, the tools it runs end with it: killed during the compile phase,
// it leaves no compiler running.
TEST(Prepare, AKilledLauncherLeavesNoCompilerRunning) {
    Install install;
    install.needs_building();
    const fs::path ids = install.root / "compilers", hold = install.root / "compilers-hold";
    put(hold, "");
    stand_in(install.root / "toolchain/tc" / kDriver,
             {{"append", test_support::utf8(ids), "$pid\n"}, {"hold", test_support::utf8(hold)}});
    {
        // Started as a separate child so it can be killed outright, where prepare() would only
        // wait.
        Child launcher({test_support::utf8(install.root / "vk3-frontend.exe"), "--prepare"}, test_support::utf8(install.root));
        ASSERT_TRUE(launcher.started);
        ASSERT_TRUE(eventually([&] { return !ids_in(ids).empty(); }));
        // Killed while the compiler holds: nothing in the launcher runs after this, yet its tools
        // must end too.
        launcher.kill();
        launcher.wait();
    }
    const std::vector<int> started = ids_in(ids);
    ASSERT_FALSE(started.empty());
    // Every recorded pid must stop. eventually polls instead of checking once, since a process may
    // take a moment to end.
    for (int id : started) EXPECT_TRUE(eventually([&] { return !process_runs(id); })) << "compiler " << id << " runs on";
    fs::remove(hold);  // lets a compiler that ran on end
}

#ifndef _WIN32
// A verb told to stop from outside ends the download it was waiting for, removes what curl
// had written, and says why it stopped, in the installation's language.
TEST(Prepare, AStopSignalEndsAStalledDownloadAndItsFile) {
    const fs::path tools = make_temp("tools");
    test_support::set_env("VK3_SYSTEM_TOOLS", test_support::utf8(tools));
    // Three stop signals in English and one in Portuguese, each in a fresh installation.
    for (const auto& [number, pt] : {std::pair{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}}) {
        const std::string name = number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP";
        Install install;
        if (pt) install.portuguese();
        install.extracted();
        install.toolchain("http://127.0.0.1:9/llvm.zip", "ab", 1000);
        const fs::path ids = install.root / "curl-ids", hold = install.root / "curl-hold";
        put(hold, "");
        // curl's stand-in has written nothing yet and waits for an answer that never comes
        stand_in(tools / "curl", {{"touch", "$out"}, {"append", test_support::utf8(ids), "$pid\n"},
                                  {"hold", test_support::utf8(hold)}});
        Child launcher({test_support::utf8(install.root / "vk3-frontend.exe"), "--prepare"}, test_support::utf8(install.root));
        ASSERT_TRUE(launcher.started);
        ASSERT_TRUE(eventually([&] { return !ids_in(ids).empty(); })) << name;
        launcher.signal(number);
        // A stopped job exits with 1, like any other failure.
        EXPECT_EQ(launcher.wait(), 1) << name;
        for (int id : ids_in(ids)) EXPECT_TRUE(eventually([&] { return !process_runs(id); })) << name << ": curl runs on";
        EXPECT_FALSE(install.has("toolchain/download.zip")) << name;
        const std::string log = lf(slurp(install.root / "logs/launcher.log"));
        EXPECT_NE(log.find(pt ? "error: interrompido por " + name +
                                    ": as ferramentas que ele executava foram encerradas e os arquivos parciais delas, "
                                    "apagados\n"
                              : "error: stopped by " + name +
                                    ": the tools it ran were ended and their partial files removed\n"),
                  std::string::npos) << log;
        // Removing hold lets any curl still waiting end.
        fs::remove(hold);
    }
    test_support::unset_env("VK3_SYSTEM_TOOLS");
    fs::remove_all(tools);
}
#endif

#ifndef _WIN32
// On a small file system of its own (a tmpfs in a mount namespace that ends with the shell)
// with about 2 MB free, the job stops before the compile phase and says how much is free and
// about what the build needs, leaving no build folder behind.
TEST(Prepare, AFullDiskIsCalledAFullDisk) {
    Install install;
    install.needs_building();
    // Sums every regular file in the installation: the space the copy needs on the small file
    // system.
    uintmax_t used = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(install.root))
        if (entry.is_regular_file()) used += entry.file_size();
    const fs::path small = make_temp("small");
    const std::string dir = small.string();
    // The tmpfs holds the copy plus 2048 KiB free plus 64 KiB of slack; with 300000 bytes used
    // that is 292 + 2048 + 64 = 2404 KiB. Exit 99 or 98 means the mount or the copy failed.
    // Otherwise the script prints the code, the log, and "build stays" if cache/build remains,
    // then exits 0.
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(used / 1024 + 2048 + 64) + "k tmpfs '" + dir +
                               "' || exit 99; cp -a '" + install.root.string() + "/.' '" + dir + "/' || exit 98; '" + dir +
                               "/vk3-frontend.exe' --prepare >/dev/null 2>&1; echo \"code=$?\"; cat '" + dir +
                               "/logs/launcher.log'; [ -e '" + dir + "/cache/build' ] && echo 'build stays'; exit 0";
    const test_support::RunResult run = test_support::run_host("unshare -m sh -c " + test_support::host_quote(script));
    fs::remove_all(small);
    // A non-zero code can only come from the mount or the copy, so the test is skipped rather than
    // failed.
    if (run.code != 0) GTEST_SKIP() << "no tmpfs of its own here: " << run.out;
    EXPECT_NE(run.out.find("code=1\n"), std::string::npos) << run.out;
    // The log is printed after the exit code, so the last error line in the output is the
    // launcher's own.
    const std::string line = error_line(run.out);
    EXPECT_EQ(line.rfind("error: The disk is full: the folder " + dir + "/ has ", 0), 0u) << run.out;
    EXPECT_NE(line.find(" MB free, and preparing the game needs about 32 MB. Free some space there"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("[prepare] Compiling"), std::string::npos) << "stopped before the compile phase\n" << run.out;
    EXPECT_EQ(run.out.find("build stays"), std::string::npos) << run.out;
}
#endif

namespace {

// Runs f with this thread (and so the programs it starts) allowed on one processor only.
template <class F>
void on_one_processor(F f) {
#ifdef _WIN32
    DWORD_PTR mine = 0, all = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &mine, &all));
    // mine & (~mine + 1) keeps only the lowest set bit. For mine = 0b1100, ~mine + 1 ends in 0100,
    // and the AND gives 0b0100, the first processor the process may use.
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mine & (~mine + 1)));
    f();
    // The old mask is restored after f, so later tests run on every processor again.
    SetProcessAffinityMask(GetCurrentProcess(), mine);
#else
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    cpu_set_t one;
    // Starts from an empty set and copies into it only the first processor the current set allows.
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &one);
            break;
        }
    // pid 0 means the calling thread; programs started from it inherit this mask.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    f();
    sched_setaffinity(0, sizeof mine, &mine);
#endif
}

}  // namespace

// A launcher allowed on one processor compiles on one, and says so, however many the machine has.
TEST(Prepare, CompilesOnTheProcessorsItMayUse) {
    Install install;
    install.needs_building();
    Result run;
    // prepare runs inside f, so the launcher and the compiler it starts see one processor.
    on_one_processor([&] { run = install.prepare(); });
    // The core count must follow the affinity mask, not how many processors the machine has.
    EXPECT_NE(run.output.find("[prepare] Compiling the game (2 files, 1 core)\n"), std::string::npos) << run.output;
}

// The installation's archive is measured by its own length: a hostile size in sdk/toolchain.txt
// asks the disk for no more than the file needs, and the progress never passes the whole.
TEST(Prepare, TheInstallationsArchiveIsMeasuredByItsOwnLength) {
    Archive archive;
    Install install;
    install.extracted();
    fs::copy_file(archive.zip, install.root / "sdk/llvm.zip");
    // The declared size, 10^14 bytes, is far above the archive; the copy must go by the file's
    // real length.
    install.toolchain("file:sdk/llvm.zip", archive.sha, 100000000000000);
    const Result run = install.prepare();
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(install.has("toolchain/tc/" + kDriver)) << run.output;
    // The copy step shows the archive's real size, formatted as the launcher formats byte counts.
    EXPECT_NE(run.output.find("[prepare] Copying the compiler (" + launcher::format_bytes(archive.size) + ", "),
              std::string::npos)
        << run.output;
    // Visits every "[prepare] " in the output; each search starts one past the last match, so none
    // is skipped.
    for (size_t at = run.output.find("[prepare] "); at != std::string::npos; at = run.output.find("[prepare] ", at + 1)) {
        // 10 is the length of "[prepare] ". A digit right after it marks a progress percentage,
        // which must not pass 100.
        const char* digits = run.output.c_str() + at + 10;
        if (*digits >= '0' && *digits <= '9') {
            EXPECT_LE(std::atoi(digits), 100) << run.output;
        }
    }
}

#ifndef _WIN32
// What stands at the installation's archive name is looked at before a byte of it is read: a
// pipe and a link to a device are refused at once, naming the file, and a sparse file of 3 GiB
// for an archive of a few KiB is not copied. Under a file-size limit of 64 MiB for the launcher,
// so that a copy with no bound ends on its own.
TEST(Prepare, TheInstallationsArchiveIsLookedAtBeforeItIsRead) {
    Archive archive;
    const std::string put_it = ". Put the compiler archive there, or at ";
    // make builds the odd thing at sdk/llvm.zip, and said is the message text that follows the
    // file's name.
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string said;  // after the file's name
    } rows[] = {
        {"a FIFO", [](const fs::path& at) { ASSERT_TRUE(test_support::make_fifo(at)); }, " is not a file" + put_it},
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, " is not a file" + put_it},
        {"a sparse file of 3 GiB",
         [](const fs::path& at) {
             std::ofstream(at).close();
             // 3 << 30 is 3 GiB. Resizing a fresh empty file leaves it sparse where the file
             // system supports holes, so it costs little disk but would pass the size limit if
             // copied.
             fs::resize_file(at, uint64_t(3) << 30);
         },
         " is larger than the " + std::to_string(archive.size) + " bytes of sdk/toolchain.txt" + put_it},
    };
    for (const Row& row : rows) {
        Install install;
        install.extracted();
        const fs::path at = install.root / "sdk/llvm.zip";
        row.make(at);
        install.toolchain("file:sdk/llvm.zip", archive.sha, archive.size);
        int code = -1;
        bool ended = false, ended_by_term = false;
        {
            // 64 << 20 is 64 MiB. The limit lasts for this block, so an unbounded copy would be
            // stopped by the system instead of filling the disk.
            test_support::FileSizeLimit limit(64 << 20);
            Child launcher({test_support::utf8(install.root / "vk3-frontend.exe"), "--prepare"},
                           test_support::utf8(install.root));
            ASSERT_TRUE(launcher.started) << row.what;
            // Waits for the launcher to end by itself. If it does not, it gets a SIGTERM and then
            // a kill, so a hang fails the test instead of blocking it.
            ended = eventually([&] { return !process_runs(launcher.pid); }, 60);
            if (!ended) {
                launcher.signal(SIGTERM);
                ended_by_term = eventually([&] { return !process_runs(launcher.pid); }, 10);
                if (!ended_by_term) launcher.kill();
            }
            code = launcher.wait();
        }
        EXPECT_TRUE(ended) << row.what << ": --prepare ended on its own"
                           << (ended_by_term ? " (it took a SIGTERM)" : " (not even with a SIGTERM)");
        EXPECT_EQ(code, 1) << row.what;
        const std::string log = lf(slurp(install.root / "logs/launcher.log"));
        // The message names the archive with forward slashes, since this test runs only where '/'
        // is the separator.
        EXPECT_NE(log.find("error: " + native(at) + row.said + install.base + "toolchain/download.zip."), std::string::npos)
            << row.what << "\n" << log;
        EXPECT_FALSE(install.has("toolchain/download.zip")) << row.what;
    }
}

// The launcher's working files are made anew at their names: a link at toolchain/download.zip
// or at tkvp.pak.tmp leaves its target as it was, whether curl, the copy of the installation's
// archive or the package writer writes there, and a FIFO there blocks nothing.
TEST(Prepare, WorkingFilesAreReplacedNeverWrittenThrough) {
    Archive archive;
    LoopbackServer server(archive.dir);
    ASSERT_GT(server.port, 0);
    enum Kind { kLink, kFifo };
    struct Row {
        const char* what;
        const char* name;  // the working name
        Kind kind;
        bool relative;  // the archive in the installation, copied, rather than fetched by curl
        bool dump;
    } rows[] = {
        {"a link at the download, fetched", "toolchain/download.zip", kLink, false, false},
        {"a link at the download, copied", "toolchain/download.zip", kLink, true, false},
        {"a FIFO at the download, fetched", "toolchain/download.zip", kFifo, false, false},
        {"a FIFO at the download, copied", "toolchain/download.zip", kFifo, true, false},
        {"a link at the package's temporary file", "tkvp.pak.tmp", kLink, false, true},
        {"a FIFO at the package's temporary file", "tkvp.pak.tmp", kFifo, false, true},
    };
    for (const Row& row : rows) {
        Install install;
        if (!row.dump) install.extracted();
        // outside.txt is what a link at the working name leads to; its content must survive.
        const fs::path outside = install.root / "outside.txt", at = install.root / row.name;
        put(outside, "the player's own file");
        fs::create_directories(at.parent_path());
        // A link or a FIFO stands at the working name before the launcher starts.
        if (row.kind == kLink) {
            fs::create_symlink(outside, at);
        } else {
            ASSERT_TRUE(test_support::make_fifo(at)) << row.what;
        }
        // relative rows copy the archive from sdk/; the others fetch it from the loopback server
        // through curl.
        if (row.relative) {
            fs::copy_file(archive.zip, install.root / "sdk/llvm.zip");
            install.toolchain("file:sdk/llvm.zip", archive.sha, archive.size);
        } else {
            install.toolchain(server.url("llvm.zip"), archive.sha, archive.size);
        }
        int code = -1;
        bool ended = false;
        {
            std::vector<std::string> args = {test_support::utf8(install.root / "vk3-frontend.exe"), "--prepare"};
            if (row.dump) args.push_back(kDump);
            Child launcher(args, test_support::utf8(install.root));
            ASSERT_TRUE(launcher.started) << row.what;
            // Opening a FIFO to write blocks until a reader comes, so the run is bounded and
            // killed if it does not end.
            ended = eventually([&] { return !process_runs(launcher.pid); }, 60);
            if (!ended) launcher.kill();
            code = launcher.wait();
        }
        EXPECT_TRUE(ended) << row.what << ": --prepare ended on its own";
        const std::string log = lf(slurp(install.root / "logs/launcher.log"));
        // Success is expected: whatever stood at the working name is replaced rather than stopping
        // the job.
        EXPECT_EQ(code, 0) << row.what << "\n" << log;
        EXPECT_TRUE(slurp(outside) == "the player's own file") << row.what << ": the link's target was written";
        EXPECT_TRUE(install.has("toolchain/tc/" + kDriver)) << row.what;
        EXPECT_FALSE(install.has(row.name)) << row.what << ": a working file is gone at the end";
        if (row.dump) {
            // tkvp.pak is a regular file, not the link that stood at its temporary name.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install.root / "tkvp.pak"))) << row.what;
            kiln::RomImage pak;
            EXPECT_TRUE(pak.open(install.base + "tkvp.pak")) << row.what;
        }
    }
}
#endif
