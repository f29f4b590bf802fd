// Release check and installation against python's HTTP server on 127.0.0.1, with packages
// made by zip and listed by sha256sum; the installation is this program's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../ui/ui_test_window.h"
#include "download.h"
#include "folder_lock.h"
#include "install_kit.h"
#include "stand_in.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "loopback_server.h"
#include "paths.h"
#include "remove_tree.h"
#include "update.h"
#include "update_state.h"
#include "test_support.h"

// AddressSanitizer reads this hook when the program starts. The returned string turns off its leak
// check for the whole test binary, so memory still held at exit does not change the process's exit
// code.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using launcher::UpdateState;

// The launcher's installation folder. The Update tests write and delete entries directly in it,
// under the fixture's FolderLock, and SetUp clears the names that publish() puts into packages.
const fs::path kBase = launcher::paths().base;
// The only asset name the launcher takes as this platform's package. A release that lists a
// package for another platform, or none, fails with "no package for windows", as the rows of
// ReadsTheLatestReleaseFromTheReply show.
const char* kPackage = "vk3grumhorn-native-0.2.0-windows.zip";
#ifdef _WIN32
// Windows drops the trailing dots and spaces of a name ("logs. " unpacks as "logs"), and its
// paths end at 260 characters.
constexpr bool kWindows = true;
#else
// Chosen at compile time. Tests use it to skip what Windows paths cannot hold, and to pick the
// expected message where Windows unpacks "logs. " as "logs".
constexpr bool kWindows = false;
#endif

// One element of the reply's "assets" array. A size below zero leaves the "size" member out
// altogether, which lets a test check that a package without a size reads as 0.
struct Asset {
    std::string name;
    std::string url;
    long size = -1;  // -1: no size member
};

// Builds a text shaped like a release API answer, with html_url, an optional tag_name and the
// assets array. For example, reply("", {}) writes no tag_name and an empty array "[\n  ]", which
// the "no tag" row expects to read as UpToDate with an empty version.
std::string reply(const std::string& tag, const std::vector<Asset>& assets) {
    std::string text = "{\n  \"url\": \"x\",\n  \"html_url\": \"https:\\/\\/example.invalid\\/releases\\/" + tag + "\",\n";
    if (!tag.empty()) text += "  \"tag_name\": \"" + tag + "\",\n";
    text += "  \"assets\": [";
    for (size_t i = 0; i < assets.size(); ++i) {
        // The first asset opens with a newline and each later one with a comma first, so the array
        // stays valid JSON for any number of assets, zero included.
        text += i ? ",\n    {" : "\n    {";
        text += "\"name\": \"" + assets[i].name + "\", ";
        if (assets[i].size >= 0) text += "\"size\": " + std::to_string(assets[i].size) + ", ";
        text += "\"browser_download_url\": \"" + assets[i].url + "\"}";
    }
    return text + "\n  ]\n}\n";
}

bool has_text(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Polls the shared snapshot every 20 ms while a check runs, for at most 30 s, then returns the
// state it sees. A check that never ends shows up as Checking in the caller's assertion instead of
// hanging the test.
UpdateState settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (launcher::update_snapshot().state == UpdateState::Checking && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return launcher::update_snapshot().state;
}

// Members are built in the order they are declared: the lock first, then the site folder, then a
// server over that folder. They are destroyed in reverse, so the server stops before the folder
// lock is released.
class Update : public ::testing::Test {
protected:
    FolderLock lock;
    fs::path site = make_temp("site");
    LoopbackServer server{site};

    // Each test starts without inst, cache, the entries that packages hold, or their ".old"
    // copies. Leftovers of an earlier test therefore cannot pass for this test's results. English
    // is chosen so the exact message texts match.
    void SetUp() override {
        ASSERT_GT(server.port, 0);
        kiln::set_language(kiln::Language::en);
        fs::remove_all(kBase / "inst");
        fs::remove_all(kBase / "cache");
        for (const char* name : {"vk3-frontend.exe", "sdk", "notes.txt", "saves"}) {
            fs::remove_all(kBase / name);
            fs::remove_all(kBase / (std::string(name) + ".old"));
        }
    }
    // VK3_UPDATE_API is unset, so no later test reaches this fixture's server, which is gone by
    // then.
    void TearDown() override {
        test_support::unset_env("VK3_UPDATE_API");
        fs::remove_all(site);
    }
    // The reply becomes site/latest.json, and the release address points at it. The launcher reads
    // VK3_UPDATE_API at each check: tests change it between two checks and get a different
    // outcome.
    void serve_reply(const std::string& text) {
        put(site / "latest.json", text);
        test_support::set_env("VK3_UPDATE_API", server.url("latest.json").c_str());
    }
    // A release 0.2.0 whose package holds the folder top/ (entries given as name -> content,
    // a name ending in "/" being a folder with one file "f", one ending in "@" a symbolic link
    // to the content).
    void publish(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& top = "vk3grumhorn-native") {
        fs::path tree = make_temp("tree");
        // zip adds to an archive that already exists, so the old package is deleted first.
        // Otherwise entries of an earlier publish would stay in the new one.
        fs::remove(site / kPackage);
        // -q keeps zip quiet, -r takes the top folder recursively, and -y stores symbolic links as
        // links instead of the files they point to. That is what lets the "@" entries reach the
        // launcher as links.
        std::vector<std::string> args = {"zip", "-qry", hp(site / kPackage), top};
        for (const auto& [name, content] : entries) {
            if (name.back() == '/') {
                put(tree / top / name / "f", content);
            } else if (name.back() == '@') {
                fs::create_directories((tree / top / name).parent_path());
                // The link's target is the entry's content, taken literally, for example
                // "../saves". Its own name is the entry name without the trailing "@".
                ASSERT_TRUE(test_support::make_symlink(content, tree / top / name.substr(0, name.size() - 1), false));
            } else {
                put(tree / top / name, content);
            }
        }
        test_support::RunResult zipped = host_run(args, tree);
        ASSERT_EQ(zipped.code, 0) << zipped.out;
        test_support::remove_tree(tree);  // links, and names too long for Windows paths
        // sha256sum runs inside site and is given the bare package name. Its line is therefore the
        // 64 hex digits, two spaces and the name, with no path, as the launcher's list reader
        // expects by default.
        test_support::RunResult summed =
            test_support::run_host("cd " + test_support::host_quote(site) + " && sha256sum " + kPackage + " > sha256sums.txt");
        ASSERT_EQ(summed.code, 0) << summed.out;
        // Both assets point at the loopback server. The package carries its real byte size, and
        // the list a size member of 100.
        serve_reply(reply("v0.2.0", {{kPackage, server.url(kPackage), long(fs::file_size(site / kPackage))},
                                     {"sha256sums.txt", server.url("sha256sums.txt"), 100}}));
    }
};

// The installed version is 0.1.37. A newer number is Available; an equal number (even with a
// pre-release suffix), an older one or a missing tag is UpToDate. A newer release without both the
// package and the list, or whose package address does not start as a web address, is Failed.
TEST_F(Update, ReadsTheLatestReleaseFromTheReply) {
    struct Row {
        const char* what;
        std::string text;
        UpdateState state;
        const char* version;
        const char* message;
    };
    const std::string pkg = kPackage;
    const std::vector<Row> rows = {
        {"newer, both assets, another platform ignored",
         reply("v0.2.0", {{"vk3grumhorn-native-0.2.0-linux.zip", "http://h/a/vk3grumhorn-native-0.2.0-linux.zip", 7},
                          {pkg, "http://h/d/" + pkg, 123456},
                          {"sha256sums.txt", "http://h/d/sha256sums.txt", 99}}),
         UpdateState::Available, "0.2.0", ""},
        {"upper-case V", reply("V0.2.0", {{pkg, "http://h/" + pkg, 5}, {"sha256sums.txt", "http://h/sha256sums.txt", 1}}),
         UpdateState::Available, "0.2.0", ""},
        {"same version", reply("v0.1.37", {}), UpdateState::UpToDate, "0.1.37", ""},
        {"same numbers, pre-release", reply("0.1.37-rc1", {}), UpdateState::UpToDate, "0.1.37-rc1", ""},
        {"older", reply("0.1.9", {}), UpdateState::UpToDate, "0.1.9", ""},
        {"no tag", reply("", {}), UpdateState::UpToDate, "", ""},
        {"newer patch without the list", reply("0.1.38", {{"vk3grumhorn-native-0.1.38-windows.zip", "http://h/vk3grumhorn-native-0.1.38-windows.zip", 1}}),
         UpdateState::Failed, "0.1.38", "Version 0.1.38 has no package for windows or no sha256sums.txt."},
        {"only the list", reply("v0.2.0", {{"sha256sums.txt", "http://h/sha256sums.txt", 1}}), UpdateState::Failed, "0.2.0",
         "Version 0.2.0 has no package for windows or no sha256sums.txt."},
        {"a package address that is no web address",
         reply("v0.2.0", {{pkg, "-o/tmp/x/" + pkg, 1}, {"sha256sums.txt", "http://h/sha256sums.txt", 1}}),
         UpdateState::Failed, "0.2.0", "Version 0.2.0 has no package for windows or no sha256sums.txt."},
    };
    // Each row starts a fresh check on the same fixture, so a row also shows that a new check may
    // start after any earlier outcome. update_available() must agree with the state each time.
    for (const Row& row : rows) {
        serve_reply(row.text);
        launcher::update_check_start();
        EXPECT_EQ(settle(), row.state) << row.what;
        launcher::UpdateRelease s = launcher::update_snapshot();
        EXPECT_EQ(s.version, row.version) << row.what;
        if (row.state == UpdateState::Failed) {
            EXPECT_EQ(s.message, row.message) << row.what;
        }
        EXPECT_EQ(launcher::update_available(), row.state == UpdateState::Available) << row.what;
    }
    // The first row once more, for what it stores.
    serve_reply(rows[0].text);
    launcher::update_check_start();
    ASSERT_EQ(settle(), UpdateState::Available);
    launcher::UpdateRelease s = launcher::update_snapshot();
    EXPECT_EQ(s.page_url, "https://example.invalid/releases/v0.2.0");  // escaped slashes taken literally
    EXPECT_EQ(s.package_name, pkg);
    EXPECT_EQ(s.package_url, "http://h/d/" + pkg);
    EXPECT_EQ(s.package_size, 123456u);
    EXPECT_EQ(s.sums_url, "http://h/d/sha256sums.txt");

    // A package without a size: 0, not the size of an earlier asset's member.
    serve_reply(reply("v0.2.0", {{pkg, "http://h/" + pkg, -1}, {"sha256sums.txt", "http://h/sha256sums.txt", 1}}));
    // With the size member left out of the package, the stored size must be 0. The list's own size
    // member, 1, must not be picked up from the next asset.
    launcher::update_check_start();
    ASSERT_EQ(settle(), UpdateState::Available);
    EXPECT_EQ(launcher::update_snapshot().package_size, 0u);

    // Any JSON white space between "size": and the number, as a pretty-printer writes it.
    for (const char* space : {"\n", "\t", "\r\n\t\t", " \n  ", ""}) {
        // Neither asset here has a name member, yet the check ends Available. The assets are
        // therefore recognised from their browser_download_url alone. The empty-string case puts
        // 4242 directly after the colon.
        serve_reply("{\"tag_name\": \"v0.2.0\", \"assets\": [{\"size\":" + std::string(space) +
                    "4242, \"browser_download_url\": \"http://h/" + pkg +
                    "\"}, {\"browser_download_url\": \"http://h/sha256sums.txt\"}]}");
        launcher::update_check_start();
        ASSERT_EQ(settle(), UpdateState::Available);
        EXPECT_EQ(launcher::update_snapshot().package_size, 4242u) << testing::PrintToString(space);
    }
}

TEST_F(Update, AnErrorStatusOrNoServerFailsWithTheFixedMessage) {
    const char* fixed = "Could not check the releases (no internet, or the repository has no public releases yet).";
    for (std::string api : {server.url("missing.json"), std::string("http://127.0.0.1:9/")}) {
        test_support::set_env("VK3_UPDATE_API", api.c_str());
        launcher::update_check_start();
        EXPECT_EQ(settle(), UpdateState::Failed) << api;
        EXPECT_EQ(launcher::update_snapshot().message, fixed) << api;
    }
    // A reply far larger than any release's is not taken in.
    const std::string pkg = kPackage;
    // size_t(5) << 20 adds 5,242,880 trailing spaces. The JSON stays valid, but the whole reply is
    // refused by its size, with the same fixed sentence.
    serve_reply(reply("v0.2.0", {{pkg, "http://h/" + pkg, 5}, {"sha256sums.txt", "http://h/sha256sums.txt", 1}}) +
                std::string(size_t(5) << 20, ' '));
    launcher::update_check_start();
    EXPECT_EQ(settle(), UpdateState::Failed);
    EXPECT_EQ(launcher::update_snapshot().message, fixed);
    // The same too-large reply is checked again in Portuguese. The message must come out in
    // Portuguese, so it is looked up in the current language when the check fails, not when the
    // program starts.
    kiln::set_language(kiln::Language::pt);
    launcher::update_check_start();
    EXPECT_EQ(settle(), UpdateState::Failed);
    EXPECT_NE(launcher::update_snapshot().message.find("Não foi possível"), std::string::npos);
}

TEST_F(Update, ACheckStartedWhileOneRunsDoesNothing) {
    // The first check's answer waits until the test lets it go.
    const fs::path hold = make_temp("hold") / "hold";
    put(hold, "");
    // The second argument 0 and the hold file make this server keep its answer while the file
    // exists. The first check is therefore still running when the second start is tried.
    LoopbackServer slow(site, 0, hold);
    put(site / "latest.json", reply("0.1.37", {}));
    test_support::set_env("VK3_UPDATE_API", slow.url("latest.json").c_str());
    launcher::update_check_start();
    // Waiting for the first check's request proves it is running. Without this the second start
    // could come first and be the one that runs.
    ASSERT_EQ(slow.read_request(), "GET /latest.json");
    // Were this second check run, it would fail at once, and ask this server.
    test_support::set_env("VK3_UPDATE_API", server.url("missing.json").c_str());
    // The second start must leave the state as Checking. Had it run against missing.json, it would
    // have failed at once and set the state to Failed.
    launcher::update_check_start();
    EXPECT_EQ(launcher::update_snapshot().state, UpdateState::Checking);
    fs::remove(hold);
    EXPECT_EQ(settle(), UpdateState::UpToDate);
    // server.read_request(500) waits up to half a second. Any request from the second check would
    // be read there and fail the test.
    EXPECT_EQ(server.read_request(500), "") << "a second check ran";
    fs::remove_all(hold.parent_path());
}

// A replaced file is kept as "<name>.old" and a replaced folder as "<name>.old" whole, removing an
// older sdk.old first. A new entry (notes.txt) gets no ".old". Entries the package does not hold
// (saves) are untouched, and the working folder is gone after success.
TEST_F(Update, InstallsAPackageThatMatchesItsListAndKeepsTheOldEntries) {
    put(kBase / "vk3-frontend.exe", "old launcher");
    put(kBase / "sdk/version.txt", "old sdk");
    put(kBase / "sdk/stale.txt", "stale");
    put(kBase / "saves/tkvp.sav", "my save");
    put(kBase / "sdk.old/left", "from an earlier update");
    publish({{"vk3-frontend.exe", "new launcher"}, {"sdk/", "new sdk"}, {"notes.txt", "new file"}});

    EXPECT_EQ(launcher::update_cli(), 0);
    EXPECT_EQ(launcher::update_snapshot().state, UpdateState::Installed);
    EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "new launcher");
    EXPECT_EQ(slurp(kBase / "sdk/f"), "new sdk");
    EXPECT_FALSE(fs::exists(kBase / "sdk/stale.txt"));
    EXPECT_EQ(slurp(kBase / "notes.txt"), "new file");
    EXPECT_EQ(slurp(kBase / "vk3-frontend.exe.old"), "old launcher");
    EXPECT_EQ(slurp(kBase / "sdk.old/version.txt"), "old sdk");
    EXPECT_FALSE(fs::exists(kBase / "sdk.old/left"));
    EXPECT_FALSE(fs::exists(kBase / "notes.txt.old"));
    EXPECT_EQ(slurp(kBase / "saves/tkvp.sav"), "my save");
    EXPECT_FALSE(fs::exists(kBase / "cache/update"));

    // The next start removes the old versions and nothing else.
    put(kBase / "saves/keep.old", "in a sub-folder");
    put(kBase / "cache/update/x", "left over");
    // update_cleanup deletes ".old" entries only at the top of the installation, along with
    // cache/update. A ".old" inside a sub-folder such as saves stays, and the new files are kept.
    launcher::update_cleanup();
    EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe.old"));
    EXPECT_FALSE(fs::exists(kBase / "sdk.old"));
    EXPECT_TRUE(fs::exists(kBase / "saves/keep.old"));
    EXPECT_FALSE(fs::exists(kBase / "cache/update"));
    EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "new launcher");
    fs::remove(kBase / "saves/keep.old");
}

// The list's line for the package must carry the package's lower-case digest. CRLF line ends, a
// "*" binary marker and a "./" prefix are accepted. When the package is named twice, the last line
// decides. A failed match ends before unpacking.
TEST_F(Update, TheChecksumListDecidesBeforeAnythingIsUnpacked) {
    struct Row {
        const char* what;
        std::string (*list)(const std::string& digest);
        bool installs;
    };
    const Row rows[] = {
        {"Windows line ends", [](const std::string& d) { return d + "  " + kPackage + "\r\n"; }, true},
        {"asterisk and dot-slash", [](const std::string& d) { return d + " *./" + kPackage + "\n"; }, true},
        {"dot-slash", [](const std::string& d) { return d + "  ./" + kPackage + "\n"; }, true},
        {"named twice, the last wins",
         [](const std::string& d) { return std::string(64, '0') + "  " + kPackage + "\n" + d + "  " + kPackage + "\n"; }, true},
        {"named twice, a wrong last",
         [](const std::string& d) { return d + "  " + kPackage + "\n" + std::string(64, '0') + "  " + kPackage + "\n"; }, false},
        {"upper-case digest",
         [](const std::string& d) {
             std::string u = d;
             for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
             return u + "  " + kPackage + "\n";
         },
         false},
        {"another file only", [](const std::string& d) { return d + "  other.zip\n"; }, false},
    };
    // Each row resets the launcher file and removes its ".old". A row that installs thus cannot
    // make the next row's "nothing changed" checks pass or fail.
    for (const Row& row : rows) {
        put(kBase / "vk3-frontend.exe", "old launcher");
        fs::remove(kBase / "vk3-frontend.exe.old");
        publish({{"vk3-frontend.exe", "new launcher"}});
        // publish() wrote a correct list first. The row's text then overwrites it, built from the
        // digest of the package that was just zipped.
        std::string digest = sha256sum(site / kPackage);
        put(site / "sha256sums.txt", row.list(digest));
        EXPECT_EQ(launcher::update_cli(), row.installs ? 0 : 1) << row.what;
        launcher::UpdateRelease s = launcher::update_snapshot();
        EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), row.installs ? "new launcher" : "old launcher") << row.what;
        if (!row.installs) {
            EXPECT_EQ(s.message, "The downloaded package does not match sha256sums.txt. Nothing was changed.") << row.what;
            EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe.old")) << row.what;
            EXPECT_FALSE(fs::exists(kBase / "cache/update/vk3grumhorn-native")) << row.what;  // never unpacked
        }
    }
}

// Three failures after the list has matched: the package is not on the server, it is not an
// archive, or it holds no release folder. Each ends with update_cli() returning 1 and a message of
// its own.
TEST_F(Update, DownloadAndUnpackFailures) {
    // The package is missing on the server.
    publish({{"vk3-frontend.exe", "new"}});
    // The list still names the package, but the server has no package file, so curl ends with code
    // 22 and its text opens the message.
    fs::remove(site / kPackage);
    EXPECT_EQ(launcher::update_cli(), 1);
    std::string message = launcher::update_snapshot().message;
    EXPECT_EQ(message.rfind("The download failed: curl: (22)", 0), 0u) << message;

    // A listed package that is no archive.
    publish({{"vk3-frontend.exe", "new"}});
    // The list is rebuilt for this text, so the checksum matches and the failure comes from
    // unpacking. The message then carries the unpacking tool's own reason after the fixed prefix.
    put(site / kPackage, "not a zip archive at all");
    ASSERT_EQ(test_support::run_host("cd " + test_support::host_quote(site) + " && sha256sum " + kPackage + " > sha256sums.txt").code,
              0);
    EXPECT_EQ(launcher::update_cli(), 1);
    message = launcher::update_snapshot().message;
    EXPECT_EQ(message.rfind("Could not extract the package: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Could not extract the package: ").size());

    // An archive without the release folder.
    publish({{"vk3-frontend.exe", "new"}}, "other-top");
    EXPECT_EQ(launcher::update_cli(), 1);
    EXPECT_EQ(launcher::update_snapshot().message, "Could not extract the package: ");
    EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe"));
    EXPECT_TRUE(fs::exists(kBase / "cache/update" / kPackage));  // kept until the next start
}

// A server that accepts the package request and then sends nothing: each try ends at the stall
// limit (shortened here), the page says each further try while it runs, and the download ends
// with one readable line in the player's language, the failure in the log; a new check can then
// start. Without a limit it would wait for the server's two minutes.
TEST_F(Update, AStalledDownloadEndsWithAMessageAndANewCheckCanStart) {
    namespace u = launcher::updates;
    // Per the test's own note, 120000 is the server's two minutes of silence. The launcher's stall
    // limit, set below, must end each try long before then.
    auto stalled = std::make_unique<LoopbackServer>(site, 120000);
    ASSERT_GT(stalled->port, 0);
    // download_limits() hands out the shared limits by reference. The copy in saved is put back at
    // the end, so other tests run with the normal limits.
    launcher::DownloadLimits& limits = launcher::download_limits();
    const launcher::DownloadLimits saved = limits;
    // With a 2 s stall and 100 ms between tries, the four tries end in roughly 4 × 2 s + 3 × 0.1 s
    // ≈ 8 s, well inside the 90 s this loop waits.
    limits.stall_seconds = 2;
    limits.retry_wait_ms = 100;
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        const bool pt = language == kiln::Language::pt;
        kiln::set_language(language);
        put(kBase / "vk3-frontend.exe", "old launcher");
        publish({{"vk3-frontend.exe", "new launcher"}});
        serve_reply(reply("v0.2.0", {{kPackage, stalled->url(kPackage), long(fs::file_size(site / kPackage))},
                                     {"sha256sums.txt", server.url("sha256sums.txt"), 100}}));
        launcher::update_check_start();
        ASSERT_EQ(settle(), UpdateState::Available);

        // download_and_install expects the state to be Downloading already, as the page sets it
        // before starting the thread.
        u::set_state(u::State::Downloading, "");  // as the page's button does
        std::atomic<bool> ended{false};
        std::thread installer([&] {
            u::download_and_install();
            ended = true;
        });
        // Only messages that differ from the last one seen are kept. The list thus holds each
        // try's note once, however many 20 ms polls see it.
        std::vector<std::string> said;  // what the page had to show while it ran
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!ended && std::chrono::steady_clock::now() < until) {
            launcher::UpdateRelease now = launcher::update_snapshot();
            if (now.state == UpdateState::Downloading && (said.empty() || said.back() != now.message))
                said.push_back(now.message);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(ended) << "still downloading";
        installer.join();
        const std::string again = pt ? "Tentando de novo (" : "Trying again (";
        // Tries 2 to 4 must each have been announced while the download ran, with the try number
        // and curl's code 28. That makes four tries in all.
        for (int attempt = 2; attempt <= 4; ++attempt) {
            const std::string line = again + std::to_string(attempt) + (pt ? " de 4): curl: (28) " : " of 4): curl: (28) ");
            EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& m) { return m.starts_with(line); }))
                << line;
        }
        launcher::UpdateRelease s = launcher::update_snapshot();
        EXPECT_EQ(s.state, UpdateState::Failed);
        // The final message starts with the failure sentence and curl's text. It must be one line
        // and contain curl's text only once, even after four failed tries.
        const std::string failed = pt ? "O download falhou: curl: (28) " : "The download failed: curl: (28) ";
        EXPECT_EQ(s.message.rfind(failed, 0), 0u) << s.message;
        EXPECT_EQ(s.message.find('\n'), std::string::npos) << s.message;
        EXPECT_EQ(s.message.find("curl:", failed.size()), std::string::npos) << "curl's text once: " << s.message;
        EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "old launcher");
        // The log keeps what the page does not: the address and curl's code for the whole
        // download, and one line for each failed try, such as try 3 of 4.
        const std::string log = slurp(kBase / "logs/launcher.log");
        EXPECT_NE(log.find("[update] the download of " + stalled->url(kPackage) + " failed (curl 28): curl: (28) "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("[download] try 3 of 4 failed (curl 28): curl: (28) "), std::string::npos) << log;

        // After a failed download, a new check must start and end normally. This reply's 0.1.37
        // gives UpToDate.
        serve_reply(reply("v0.1.37", {}));
        launcher::update_check_start();
        EXPECT_EQ(settle(), UpdateState::UpToDate);
    }
    kiln::set_language(kiln::Language::en);
    limits = saved;
}

// A stall, a name that did not resolve or a busy server is tried again; a refused connection,
// a missing file or an oversized one is not.
TEST(DownloadLimits, WhatIsWorthAnotherTry) {
    const struct {
        int code;
        const char* output;
        bool retry;
    } rows[] = {
        {28, "curl: (28) Operation too slow.", true},
        {6, "curl: (6) Could not resolve host: example", true},
        {7, "curl: (7) Failed to connect to 127.0.0.1 port 9", false},
        {22, "curl: (22) The requested URL returned error: 404", false},
        {22, "curl: (22) The requested URL returned error: 503", true},
        {22, "curl: (22) The requested URL returned error: 429", true},
        {63, "curl: (63) Maximum file size exceeded", false},
        {-1, "cannot start curl", false},
    };
    for (const auto& row : rows) EXPECT_EQ(launcher::download_worth_retrying(row.code, row.output), row.retry) << row.output;
}

TEST(DownloadLimits, TheTotalFollowsTheSizeAndTheStallLimitStays) {
    // Returns the number after the first occurrence of option in the arguments, or -1 when it is
    // missing. A missing --max-time thus fails the EXPECT_GE below.
    auto value = [](const std::vector<std::string>& args, const std::string& option) -> long {
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option) return std::stol(args[i + 1]);
        return -1;
    };
    // The sizes are 0, 1 MiB, 190 MiB and 4 GiB. For 190 << 20 = 199,229,440 bytes, the size at 10
    // KB/s is about 19,923 s, so --max-time must reach that. For 1 MiB, about 105 s, so the 3600 s
    // floor decides.
    for (uint64_t size : {uint64_t(0), uint64_t(1) << 20, uint64_t(190) << 20, uint64_t(4) << 30}) {
        std::vector<std::string> args = launcher::download_limit_args(size);
        EXPECT_EQ(value(args, "--connect-timeout"), 30) << size;
        EXPECT_EQ(value(args, "--speed-limit"), 1) << size;
        EXPECT_EQ(value(args, "--speed-time"), 60) << size;
        long total = value(args, "--max-time");
        EXPECT_GE(total, 3600) << size;
        // a download that keeps moving at 10 KB/s finishes inside one attempt
        EXPECT_GE(double(total), double(size) / 10000.0) << size;
    }
    EXPECT_EQ(value(launcher::download_limit_args(0), "--max-time"), 3600);
}

// Its ".old" name is one character too long for the file system, so the entry in that
// position cannot be replaced: whichever it is, every entry is as it was before.
TEST_F(Update, AFailureAtAnyEntryPutsEveryEntryBack) {
    if (kWindows) GTEST_SKIP() << "Windows paths end at 260 characters (MAX_PATH), before a name in this folder reaches "
                                  "the 255 characters of a file name: the long names cannot even be unpacked and listed";
    // The entry that fails is the first, the middle or the last in turn. With failing = 2,
    // "a-entry" and the "b-entry" folder have already been moved aside when the long name fails,
    // and both must come back.
    for (int failing = 0; failing < 3; ++failing) {
        std::vector<std::string> names;
        // A name of 252 characters is valid, but adding ".old" makes 256, one more than a file
        // name may hold. Only that entry's move aside fails.
        for (int i = 0; i < 3; ++i)
            names.push_back(i == failing ? std::string(252, char('a' + i)) : std::string(1, char('a' + i)) + "-entry");
        names[1] += "/";  // the middle one is a folder
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& name : names) {
            std::error_code ec;  // what an earlier failed run may have left
            fs::remove_all(kBase / ((name.back() == '/' ? name.substr(0, name.size() - 1) : name) + ".old"), ec);
            if (name.back() == '/')
                put(kBase / name / "f", "old " + name);
            else
                put(kBase / name, "old " + name);
            entries.push_back({name, "new " + name});
        }
        put(kBase / "vk3-frontend.exe", "old launcher");  // sorts after them, never reached
        entries.push_back({"vk3-frontend.exe", "new launcher"});
        publish(entries);

        EXPECT_EQ(launcher::update_cli(), 1) << failing;
        std::string message = launcher::update_snapshot().message;
        // For the folder, (kBase / "bbb.../").string() ends with "/". pop_back removes it, so the
        // expected message names the folder without a trailing slash.
        std::string prefix = "The installation failed (could not replace " + (kBase / names[failing]).string();
        if (names[failing].back() == '/') prefix.pop_back();
        EXPECT_EQ(message.rfind(prefix + ": ", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - 2), ").");
        for (std::string name : names) {
            if (name.back() == '/') {
                EXPECT_EQ(slurp(kBase / name / "f"), "old " + name) << failing << " " << name;
                name.pop_back();
            } else {
                EXPECT_EQ(slurp(kBase / name), "old " + name) << failing << " " << name;
            }
            std::error_code ec;  // the long name's ".old" is too long to ask about: it cannot exist
            EXPECT_FALSE(fs::exists(kBase / (name + ".old"), ec)) << failing << " " << name;
            // Each entry is removed after checking, so the next round's long name replaces this
            // one in a clean installation.
            fs::remove_all(kBase / name);
        }
        EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "old launcher");
        EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe.old"));
    }
}

// Nothing the player owns is ever moved aside by a release, nor a package with a link in it
// installed; the message says which entry, in the player's language.
TEST_F(Update, APackageThatHoldsThePlayersDataIsRefused) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> entries;
        const char* en;
        const char* pt;
    };
    const Row rows[] = {
        {{{"saves/", "empty saves"}}, "The package would replace your own data (saves). Nothing was changed.",
         "O pacote substituiria seus dados (saves). Nada foi alterado."},
        {{{"tkvp.ini", "[ui]\n"}, {"Mods/", "x"}, {"logs. /", "x"}, {"notes.txt", "new"}},
         kWindows ? "The package would replace your own data (Mods, logs, tkvp.ini). Nothing was changed."
                  : "The package would replace your own data (Mods, logs. , tkvp.ini). Nothing was changed.",
         nullptr},
        {{{"tkvp.pak", "p"}, {"tkvp.exe", "e"}, {"screenshots/", "s"}, {"logs/", "l"}, {"cache/", "c"},
          {"toolchain/", "t"}, {"sdk.old/", "o"}},
         "The package would replace your own data (cache, logs, screenshots, sdk.old, tkvp.exe, tkvp.pak, toolchain). "
         "Nothing was changed.",
         nullptr},
        {{{"sdk/lib@", "../saves"}}, "The package holds a symbolic link (sdk/lib). Nothing was changed.",
         "O pacote contém um link simbólico (sdk/lib). Nada foi alterado."},
        {{{"notes.txt@", "/etc/hostname"}}, "The package holds a symbolic link (notes.txt). Nothing was changed.", nullptr},
    };
    // what an earlier failed run may have moved in
    for (const char* name : {"Mods", "tkvp.pak", "tkvp.exe", "sdk.old", "saves.old", "tkvp.ini.old"})
        fs::remove_all(kBase / name);
    // the system's tar makes a package's links only where the system makes links at all
    const bool links = test_support::system_makes_links();
    for (const Row& row : rows) {
        bool has_link = false;
        for (const auto& entry : row.entries) has_link = has_link || entry.first.back() == '@';
        if (has_link && !links) {
            std::printf("not run where the system makes no links: %s\n", row.en);
            continue;
        }
        // A row without a Portuguese text is checked in English only.
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            const char* want = language == kiln::Language::pt ? row.pt : row.en;
            if (!want) continue;
            kiln::set_language(language);
            put(kBase / "vk3-frontend.exe", "old launcher");
            put(kBase / "saves/tkvp.sav", "my save");
            put(kBase / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
            auto entries = row.entries;
            entries.push_back({"vk3-frontend.exe", "new launcher"});
            publish(entries);
            EXPECT_EQ(launcher::update_cli(), 1) << want;
            EXPECT_EQ(launcher::update_snapshot().message, want);
            EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "old launcher") << want;
            EXPECT_EQ(slurp(kBase / "saves/tkvp.sav"), "my save") << want;
            EXPECT_EQ(slurp(kBase / "tkvp.ini"), "[launcher]\ncheck_updates = false\n") << want;
            // symlink_status makes a dangling link count as existing. None of these names may
            // appear in any form: no ".old" copy, and no entry of the refused package.
            for (const char* name : {"vk3-frontend.exe.old", "saves.old", "tkvp.ini.old", "notes.txt", "sdk", "Mods"})
                EXPECT_FALSE(fs::exists(fs::symlink_status(kBase / name))) << want << ": " << name;
        }
    }
    kiln::set_language(kiln::Language::en);
    fs::remove(kBase / "tkvp.ini");
}

// On Windows an entry can reach an existing one through its short 8.3 name (fuzzing under wine
// found SCRE~0VF for screenshots): what a name reaches is refused as the entry itself is.
TEST_F(Update, AShortNameOfAnInstalledEntryIsRefused) {
    put(kBase / "screenshots/shot.png", "mine");
    put(kBase / "notes-long.txt", "an entry of the installation");
    // short_name gives an empty string where the file system makes no 8.3 names. The test is then
    // skipped, after removing its own file.
    const std::string shots = test_support::short_name(kBase / "screenshots");
    const std::string notes = test_support::short_name(kBase / "notes-long.txt");
    if (shots.empty() || notes.empty()) {
        fs::remove(kBase / "notes-long.txt");
        GTEST_SKIP() << "the file system gives no short names";
    }
    const struct {
        std::pair<std::string, std::string> entry;
        std::string en, pt;
    } rows[] = {
        {{shots + "/", "not a screenshot"}, "The package would replace your own data (screenshots). Nothing was changed.",
         "O pacote substituiria seus dados (screenshots). Nada foi alterado."},
        {{notes, "other notes"}, "The package holds " + notes + ", another name of notes-long.txt. Nothing was changed.",
         "O pacote contém " + notes + ", outro nome de notes-long.txt. Nada foi alterado."},
    };
    for (const auto& row : rows) {
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(language);
            put(kBase / "vk3-frontend.exe", "old launcher");
            publish({row.entry, {"vk3-frontend.exe", "new launcher"}});
            EXPECT_EQ(launcher::update_cli(), 1) << row.en;
            EXPECT_EQ(launcher::update_snapshot().message, language == kiln::Language::pt ? row.pt : row.en);
            EXPECT_EQ(slurp(kBase / "screenshots/shot.png"), "mine");
            EXPECT_EQ(slurp(kBase / "notes-long.txt"), "an entry of the installation");
            EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "old launcher");
            // The short names' ".old" forms must not exist either. symlink_status again makes even
            // a dangling link count.
            for (const std::string& name : {shots + ".old", notes + ".old", std::string("vk3-frontend.exe.old")})
                EXPECT_FALSE(fs::exists(fs::symlink_status(kBase / name))) << name;
        }
    }
    kiln::set_language(kiln::Language::en);
    fs::remove(kBase / "notes-long.txt");
    fs::remove(kBase / "screenshots/shot.png");
}

// An entry that another program holds cannot be moved aside, and the player reads the system's
// own words for why: Windows refuses to move a file that is open without shared deletion (error
// 32, a sharing violation), POSIX an immutable file (EPERM).
TEST_F(Update, AnEntryInUseIsReportedInTheSystemsWords) {
    put(kBase / "notes.txt", "old notes");
    publish({{"notes.txt", "new notes"}});
    // held.held is false where the file cannot be held that way, and the reason is given in why
    // for the skip.
    test_support::UndeletableFile held(kBase / "notes.txt");
    if (!held.held) GTEST_SKIP() << held.why;
    // The expected reason is the system's own text. On Windows it is the message for error 32;
    // elsewhere it is the generic EPERM message.
    const std::string why = kWindows ? std::system_category().message(32) : std::generic_category().message(EPERM);
    const std::string target = test_support::utf8(kBase / "notes.txt");
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        EXPECT_EQ(launcher::update_cli(), 1);
        EXPECT_EQ(launcher::update_snapshot().message,
                  language == kiln::Language::en
                      ? "The installation failed (could not replace " + target + ": " + why + ")."
                      : "A instalação falhou (não foi possível substituir " + target + ": " + why + ").");
    }
    kiln::set_language(kiln::Language::en);
    EXPECT_EQ(slurp(kBase / "notes.txt"), "old notes");
    EXPECT_FALSE(fs::exists(kBase / "notes.txt.old"));
}

// With cache/ on another file system no entry can be moved in: the entry tried is put back as it
// was, whether it replaced an old version or was new.
TEST_F(Update, AnEntryThatCannotBeMovedInIsPutBack) {
    // The test runs only where /dev/shm exists and has a device number different from the
    // installation's, so a rename between them cannot succeed.
    struct stat base_fs {}, shm_fs {};
    if (::stat(test_support::utf8(kBase).c_str(), &base_fs) != 0 || ::stat("/dev/shm", &shm_fs) != 0 || base_fs.st_dev == shm_fs.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    const fs::path shm = fs::path("/dev/shm") / ("vk3-cache-" + std::to_string(test_support::process_id()));
    fs::create_directories(shm);
    // cache becomes a link into /dev/shm. The package unpacks there, and moving an entry from
    // there into the installation crosses file systems, so that move fails.
    fs::create_directory_symlink(shm, kBase / "cache");
    // The entry either replaces an old version (existed) or is new. In both cases the message says
    // "could not install", and the installation ends as it was, with no ".old" left over.
    for (bool existed : {true, false}) {
        fs::remove(kBase / "vk3-frontend.exe");
        if (existed) put(kBase / "vk3-frontend.exe", "old launcher");
        publish({{"vk3-frontend.exe", "new launcher"}});
        EXPECT_EQ(launcher::update_cli(), 1) << existed;
        EXPECT_EQ(launcher::update_snapshot().message,
                  "The installation failed (could not install " + (kBase / "vk3-frontend.exe").string() + ").")
            << existed;
        EXPECT_EQ(fs::exists(kBase / "vk3-frontend.exe"), existed);
        if (existed) {
            EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "old launcher");
        }
        EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe.old")) << existed;
        EXPECT_TRUE(fs::exists(shm / "update/vk3grumhorn-native/vk3-frontend.exe")) << existed;
    }
    // fs::remove deletes only the link cache, not the folder it points to, which remove_all then
    // clears.
    fs::remove(kBase / "cache");
    fs::remove_all(shm);
}

TEST_F(Update, TheVerbThroughTheLauncher) {
    fs::path dir = make_temp("verb");
    // The built launcher is copied into a folder of its own, and its installation is that folder.
    // That is why the checks below look in dir.
    fs::copy_file(VK3_FRONTEND, dir / "vk3-frontend");
    fs::permissions(dir / "vk3-frontend", fs::perms::owner_all, fs::perm_options::add);
    put(dir / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
    put(dir / "sdk/version.txt", "old");
    // A ".old" entry present before the run must be gone after it, removed at that start before
    // the update.
    put(dir / "leftover.old/x", "from the last update");
    publish({{"sdk/", "new sdk"}});
    auto run = [&] {
        std::string out;
        int code = launcher::run_process({(dir / "vk3-frontend").string(), "--update"}, out, dir.string());
        return std::make_pair(code, out);
    };
    auto [code, out] = run();
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(has_text(out, "[update] installing vk3grumhorn-native-0.2.0-windows.zip")) << out;
    EXPECT_TRUE(has_text(out, "[update] installed 0.2.0")) << out;
    EXPECT_EQ(slurp(dir / "sdk/f"), "new sdk");
    EXPECT_EQ(slurp(dir / "sdk.old/version.txt"), "old");
    EXPECT_FALSE(fs::exists(dir / "leftover.old"));

    // The second run finds 0.1.37, the running version, and says so. Its start also removes the
    // sdk.old left by the first run.
    serve_reply(reply("v0.1.37", {}));
    std::tie(code, out) = run();
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(has_text(out, "[update] up to date (0.1.37)")) << out;
    EXPECT_FALSE(fs::exists(dir / "sdk.old"));  // removed by this start

    test_support::set_env("VK3_UPDATE_API", server.url("missing.json").c_str());
    std::tie(code, out) = run();
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(has_text(out, "error: Could not check the releases")) << out;

    // "installing" is said when the installation starts, not before a download that fails
    publish({{"sdk/", "newer sdk"}});
    fs::remove(site / kPackage);
    std::tie(code, out) = run();
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(has_text(out, "error: The download failed: curl: (22)")) << out;
    EXPECT_FALSE(has_text(out, "[update] installing")) << out;
    // wine may hold the ended launcher's working folder for a moment
    std::error_code ec;
    // The comma operator calls remove_all, then tests ec. The loop tries for up to 300 × 100 ms =
    // 30 s while the removal keeps failing.
    for (int i = 0; i < 300 && (fs::remove_all(dir, ec), ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ec) << ec.message();
}

// The window closes while a release downloads: curl is stopped at once (its answer is held
// until after the stop) and the installation's thread has ended when update_stop returns.
TEST_F(Update, ClosingTheWindowStopsTheDownloadAtOnce) {
    namespace u = launcher::updates;
    const fs::path hold = make_temp("hold") / "hold";
    put(hold, "");
    LoopbackServer slow(site, 0, hold);
    ASSERT_GT(slow.port, 0);
    publish({{"vk3-frontend.exe", "new"}});
    serve_reply(reply("v0.2.0", {{kPackage, slow.url(kPackage), long(fs::file_size(site / kPackage))},
                                 {"sha256sums.txt", slow.url("sha256sums.txt"), 100}}));
    launcher::update_check_start();
    ASSERT_EQ(settle(), UpdateState::Available);
    {
        // The state is set under g_update's mutex, as the page's button does, because
        // download_and_install expects Downloading.
        std::lock_guard<std::mutex> lock(u::g_update.mutex);  // as the page's button does
        u::g_update.release.state = UpdateState::Downloading;
    }
    std::thread(u::download_and_install).detach();
    // The list is requested before the package. Its answer is held, so curl is still waiting when
    // update_stop is called.
    EXPECT_EQ(slow.read_request(), "GET /sha256sums.txt");
    // The state is read right after update_stop returns. It must already be Failed, which shows
    // the thread had ended.
    launcher::update_stop();
    const UpdateState ended = launcher::update_snapshot().state;
    fs::remove(hold);
    // The stop flag stays set after update_stop. It is cleared here, or every later download in
    // this process would stop at once.
    u::g_update.stop = false;
    EXPECT_EQ(ended, UpdateState::Failed);
    EXPECT_FALSE(fs::exists(kBase / "cache/update/sha256sums.txt"));
    EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe"));
    fs::remove_all(hold.parent_path());
}

// While one launcher installs a release, a second one started in the same installation leaves
// the working folder and the ".old" entries alone, and installs nothing itself; the first one's
// download goes on to its end.
TEST_F(Update, ASecondLauncherLeavesARunningUpdateAlone) {
    // A folder name with Portuguese and Japanese characters checks that both launchers find the
    // installation and its lock through non-ASCII paths.
    const fs::path dir = make_temp("two launchers ção 日本");
    const fs::path exe = dir / "vk3-frontend.exe";
    fs::copy_file(VK3_FRONTEND, exe);
    fs::permissions(exe, fs::perms::owner_all, fs::perm_options::add);
    put(dir / "tkvp.ini", "[launcher]\ncheck_updates = false\n");
    put(dir / "sdk/version.txt", "old");
    const fs::path hold = make_temp("hold") / "hold";
    put(hold, "");
    LoopbackServer slow(site, 0, hold);  // the first launcher's downloads wait for the test
    ASSERT_GT(slow.port, 0);
    publish({{"sdk/", "new sdk"}});
    serve_reply(reply("v0.2.0", {{kPackage, slow.url(kPackage), long(fs::file_size(site / kPackage))},
                                 {"sha256sums.txt", slow.url("sha256sums.txt"), 100}}));
    auto update = [&](std::string& out) { return launcher::run_process({test_support::utf8(exe), "--update"}, out, test_support::utf8(dir)); };

    std::string first_out;
    int first_code = -1;
    std::thread first([&] { first_code = update(first_out); });
    // The first launcher's list request proves it is updating. Its answer is held, so its update
    // cannot end before the second launcher runs.
    const std::string request = slow.read_request();
    // This ".old" entry appears only after the first update began. A second launcher that ran its
    // start cleanup would delete it.
    put(dir / "notes.old", "an entry an update put aside");
    std::string out;
    // If the first request never came, the second run is skipped, and the ASSERT below reports the
    // missing request instead.
    const int code = request.empty() ? -1 : update(out);
    // Both are read before the hold is released. That way they show the second launcher's effect
    // while the first update still runs.
    const bool working = fs::exists(dir / "cache/update"), old = fs::exists(dir / "notes.old");
    fs::remove(hold);
    first.join();
    ASSERT_EQ(request, "GET /sha256sums.txt");
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(has_text(out, "error: Another launcher is updating this installation.")) << out;
    EXPECT_TRUE(working) << "the running update's working folder";
    EXPECT_TRUE(old);
    EXPECT_EQ(first_code, 0) << first_out;
    EXPECT_EQ(slurp(dir / "sdk/f"), "new sdk");

    // once no update runs, the next start clears up
    serve_reply(reply("v0.1.37", {}));
    out.clear();
    EXPECT_EQ(update(out), 0) << out;
    EXPECT_FALSE(fs::exists(dir / "notes.old"));
    EXPECT_FALSE(fs::exists(dir / "cache/update"));
    fs::remove_all(hold.parent_path());
    test_support::remove_tree(dir);
}

// Without the system's curl or tar the page says which tool is missing and where it was looked for.
TEST_F(Update, AMissingSystemToolIsNamedWithWhereItWasLookedFor) {
    // curl's real path is taken before VK3_SYSTEM_TOOLS changes where tools are looked for, so it
    // can be copied in later.
    const std::string curl = launcher::system_tool("curl");
    const fs::path tools = make_temp("ferramentas ção 日本");
    test_support::set_env("VK3_SYSTEM_TOOLS", test_support::utf8(tools));
    // With VK3_SYSTEM_TOOLS set to an empty folder, system_tool gives paths inside it where
    // nothing exists. The messages must name exactly these paths.
    const std::string missing_curl = launcher::system_tool("curl"), missing_tar = launcher::system_tool("tar");
    publish({{"vk3-frontend.exe", "new"}});
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(language);
        const std::string head = language == kiln::Language::en ? "The system tool " : "A ferramenta do sistema ";
        launcher::update_check_start();
        EXPECT_EQ(settle(), UpdateState::Failed);
        std::string message = launcher::update_snapshot().message;
        EXPECT_EQ(message.rfind(head + kiln::utf8_string(kiln::fs_path(missing_curl).filename()) + " ", 0), 0u) << message;
        EXPECT_TRUE(has_text(message, missing_curl + ".")) << message;
    }
    kiln::set_language(kiln::Language::en);
    // with curl there, the unpacking's tar
    fs::copy_file(curl, kiln::fs_path(missing_curl));
    EXPECT_EQ(launcher::update_cli(), 1);
    test_support::unset_env("VK3_SYSTEM_TOOLS");
    const std::string message = launcher::update_snapshot().message;
    EXPECT_EQ(message, "Could not extract the package: The system tool " +
                           kiln::utf8_string(kiln::fs_path(missing_tar).filename()) +
                           " is missing: it was looked for at " + missing_tar + ".");
    EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe.old"));
    fs::remove_all(tools);
}

// The page is drawn for each state straight from g_update. The "Check for updates" button shows in
// every state except Checking, Downloading and Installed, and the page always shows the installed
// version and the releases address.
TEST(UpdatePage, EachStateInBothLanguages) {
    namespace u = launcher::updates;
    struct Row {
        u::State state;
        double progress;
        std::vector<const char*> en, pt;
    };
    const Row rows[] = {
        {u::State::Idle, 0, {"Check for updates"}, {"Procurar atualizações"}},
        {u::State::Checking, 0, {"Checking..."}, {"Procurando..."}},
        {u::State::UpToDate, 0, {"You have the latest version.", "Check for updates"},
         {"Você está na versão mais recente."}},
        {u::State::Available, 0,
         {"New version available: 0.2.0 (2 MB)", "Download and install", "What's new", "Check for updates",
          "Your data (tkvp.pak, saves, settings) stays as it is."},
         {"Versão nova disponível: 0.2.0 (2 MB)", "Baixar e instalar", "Ver as novidades"}},
        {u::State::Failed, 0, {"It broke.", "Check for updates"}, {"It broke."}},
        {u::State::Downloading, 1.7, {"Downloading version 0.2.0...", "100%", "It broke."},  // a try's note
         {"Baixando a versão 0.2.0..."}},
        {u::State::Installed, 0,
         {"Version 0.2.0 was installed.", "Restart the launcher"},
         {"A versão 0.2.0 foi instalada.", "Reiniciar o launcher"}},
    };
    ui_test::Window w(1040, 640);
    for (const Row& row : rows) {
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(language);
            {
                std::lock_guard<std::mutex> lock(u::g_update.mutex);
                u::g_update.release.state = row.state;
                u::g_update.release.message = "It broke.";
                u::g_update.release.version = "0.2.0";
                // 2u << 20 is 2,097,152 bytes, shown as "2 MB". The Downloading row's progress of
                // 1.7 is shown as "100%", never beyond.
                u::g_update.release.package_size = 2u << 20;
                u::g_update.download_progress.store(row.progress);
            }
            std::string text = w.frame(launcher::update_ui);
            const bool pt = language == kiln::Language::pt;
            // Only the Installed state shows the release's 0.2.0 as the installed version; every
            // other state shows the running 0.1.37.
            const std::string installed = row.state == u::State::Installed ? "0.2.0" : "0.1.37";
            EXPECT_NE(text.find((pt ? "Versão instalada: " : "Installed version: ") + installed), std::string::npos)
                << text;
            EXPECT_NE(text.find("Releases: github.com/vk3grumhorn/vk3grumhorn-native"), std::string::npos) << text;
            for (const char* part : pt ? row.pt : row.en) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
            bool check = row.state != u::State::Checking && row.state != u::State::Downloading && row.state != u::State::Installed;
            EXPECT_EQ(text.find(pt ? "Procurar atualizações" : "Check for updates") != std::string::npos, check) << text;
        }
    }
    kiln::set_language(kiln::Language::en);
    // While a download runs, starting a check must leave the state as Downloading. The state is
    // then reset so later tests start from Idle.
    u::set_state(u::State::Downloading, "");
    launcher::update_check_start();  // a download runs: no check starts
    EXPECT_EQ(launcher::update_snapshot().state, UpdateState::Downloading);
    u::set_state(u::State::Idle, "");
}

// Sends a move, a press and a release of the left button at the centre of rect, drawing one frame
// after each. The page thus sees the hover, the press and the release in turn, as a real click
// gives them.
void click(ui_test::Window& w, const ImRect& rect, const std::function<void()>& draw) {
    const ImVec2 at = rect.GetCenter();
    for (int state : {-1, 1, 0}) {
        SDL_Event e{};
        if (state < 0) {
            e.type = SDL_EVENT_MOUSE_MOTION;
            e.motion.windowID = SDL_GetWindowID(w.window);
            e.motion.x = at.x;
            e.motion.y = at.y;
        } else {
            e.type = state ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
            e.button.windowID = SDL_GetWindowID(w.window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.down = state != 0;
            e.button.clicks = 1;
            e.button.x = at.x;
            e.button.y = at.y;
        }
        kiln::ui::process_event(e);
        w.frame(draw);
    }
}

// Runs in a process of its own (below): pressing the restart button ends the process.
TEST(UpdatePage, DISABLED_Restart) {
    namespace u = launcher::updates;
    // Installed is the state in which the page shows the restart button as its last item.
    u::set_state(u::State::Installed, "");
    ui_test::Window w(1040, 640);
    ImRect button;
    auto draw = [&] {
        launcher::update_ui();
        button = GImGui->LastItemData.Rect;  // the restart button is the page's last item
    };
    w.frame(draw);
    click(w, button, draw);
    // Reached only if pressing the button did not end the process. Its text is what the parent
    // test looks for.
    ADD_FAILURE() << "still running";
}

TEST(UpdatePage, RestartStartsTheLauncherAndEndsAtOnce) {
    FolderLock lock;
    const std::string self = VK3_SELF;
    // the stand-in records its start in check-args.txt of its working folder
    const fs::path launcher = launcher::paths().launcher(), marker = kBase / "check-args.txt";
    // The restart is run with the launcher present and with it missing. Either way the child must
    // exit with code 0 before gtest prints its PASSED line.
    for (bool present : {true, false}) {
        fs::remove(marker);
        fs::remove(launcher);
        if (present) install_stand_in_game(launcher);
        std::string out;
        // The child is this same test binary, running only the disabled test, with "/" as its
        // working folder. The marker's content thus shows which folder the restarted launcher was
        // given.
        int code = launcher::run_process({self, "--gtest_also_run_disabled_tests", "--gtest_filter=UpdatePage.DISABLED_Restart"},
                                         out, "/");
        EXPECT_EQ(code, 0) << out;
        EXPECT_FALSE(has_text(out, "still running")) << out;
        EXPECT_FALSE(has_text(out, "[  PASSED  ]")) << out;  // gone before the test ended
        if (present) {
            // Waits up to 1200 × 50 ms = 60 s for the marker. The extra 100 ms lets a second
            // start, were there one, add its line before the file is read.
            for (int i = 0; i < 1200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(slurp(marker), "|" + test_support::utf8(fs::canonical(kBase)) + "\n") << "started once, no arguments";
        }
    }
    fs::remove(marker);
    fs::remove(launcher);
    // Besides the launcher, the file with ".script" added to its name is removed as well.
    fs::remove(fs::path(launcher) += ".script");
}

// Cancel on the Updates page while the package is half downloaded (the server holds the rest
// until the test lets it go): curl is stopped at once, nothing of the download stays in
// cache/update, the installation is untouched and the release is offered again.
TEST_F(Update, CancelStopsTheDownloadAndOffersTheReleaseAgain) {
    namespace u = launcher::updates;
    auto wait_for = [](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    // A fixed seed of 37 gives the same 1 MiB of random bytes each run. zip can hardly compress
    // them, so the package stays near 1 MiB.
    std::string noise(1 << 20, '\0');
    std::mt19937 random(37);
    for (char& c : noise) c = char(random());
    const fs::path hold = make_temp("hold") / "hold";
    // The last argument makes this server send part of the package and hold the rest while the
    // hold file exists.
    LoopbackServer half(site, 0, hold, true);
    ASSERT_GT(half.port, 0);
    ui_test::Window w(1040, 640);
    ImRect last;
    auto draw = [&] {
        launcher::update_ui();
        last = GImGui->LastItemData.Rect;  // while downloading, the Cancel button is the page's last item
    };
    for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
        const bool pt = language == kiln::Language::pt;
        kiln::set_language(language);
        // The hold file is made again for each language, since the previous round removed it.
        put(hold, "");
        put(kBase / "vk3-frontend.exe", "old launcher");
        publish({{"vk3-frontend.exe", noise}});  // half of it is more than curl's write buffer
        serve_reply(reply("v0.2.0", {{kPackage, half.url(kPackage), long(fs::file_size(site / kPackage))},
                                     {"sha256sums.txt", server.url("sha256sums.txt"), 100}}));
        launcher::update_check_start();
        ASSERT_EQ(settle(), UpdateState::Available);
        {
            std::lock_guard<std::mutex> lock(u::g_update.mutex);  // as the page's button does
            u::g_update.release.state = UpdateState::Downloading;
            // cancel is cleared under the mutex so the previous round's Cancel does not stop this
            // download before it starts.
            u::g_update.cancel = false;
        }
        std::thread(u::download_and_install).detach();
        const fs::path partial = kBase / "cache/update" / kPackage;
        ASSERT_EQ(half.read_request(), "GET /" + std::string(kPackage));
        // A partial file with bytes in it proves the download is midway, so the click cancels a
        // running curl and not one about to start.
        ASSERT_TRUE(wait_for([&] {
            std::error_code ec;
            return fs::file_size(partial, ec) > 0 && !ec;
        })) << "no partial package";
        std::string text = w.frame(draw);
        EXPECT_TRUE(has_text(text, pt ? "Cancelar" : "Cancel")) << text;
        click(w, last, draw);
        const bool ended = wait_for([] { return launcher::update_snapshot().state != UpdateState::Downloading; });
        // The hold file still exists, so the server never sent the rest. The download's end came
        // from Cancel, not from its data running out.
        const bool held = fs::exists(hold);  // the server still holds the rest of the package
        fs::remove(hold);
        ASSERT_TRUE(ended) << "still downloading";
        EXPECT_TRUE(held);
        const launcher::UpdateRelease s = launcher::update_snapshot();
        // Cancel returns the page to Available, with the cancel sentence as its message, so the
        // same release can be downloaded again.
        EXPECT_EQ(s.state, UpdateState::Available);
        EXPECT_EQ(s.message, pt ? "O download foi cancelado." : "The download was canceled.");
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(kBase / "cache/update/sha256sums.txt"));
        EXPECT_EQ(slurp(kBase / "vk3-frontend.exe"), "old launcher");
        EXPECT_FALSE(fs::exists(kBase / "vk3-frontend.exe.old"));
        text = w.frame(draw);
        EXPECT_TRUE(has_text(text, pt ? "O download foi cancelado." : "The download was canceled.")) << text;
        EXPECT_TRUE(has_text(text, pt ? "Baixar e instalar" : "Download and install")) << text;
    }
    kiln::set_language(kiln::Language::en);
    const std::string log = slurp(kBase / "logs/launcher.log");
    EXPECT_TRUE(has_text(log, "[update] the download of " + half.url(kPackage) + " was canceled")) << log;
    fs::remove_all(hold.parent_path());
}

// After an installation the page says what the restart brings for this installation: the
// version this window still runs, and whether the game needs the dump, a first build, a new
// build, or nothing at all.
TEST(UpdatePage, AfterAnInstallationItSaysWhatTheRestartBrings) {
    namespace u = launcher::updates;
    FolderLock lock;
    // These are the entries whose presence decides the sentence. They are cleared before each row
    // and at the end.
    const std::vector<const char*> parts = {"sdk", "tkvp.pak", "tkvp.exe", "cache"};
    auto clear = [&] {
        for (const char* part : parts) fs::remove_all(kBase / part);
    };
    struct Row {
        const char* what;
        std::vector<const char*> files;  // besides sdk/ of the new release
        const char* en;
        const char* pt;
    };
    // The rows add files in steps: no tkvp.pak means the dump is needed; pak and modules mean a
    // first build; tkvp.exe without a matching stamp means a new build; a stamp that matches means
    // nothing to build.
    const Row rows[] = {
        {"never prepared", {}, "Restart the launcher, then prepare the game from your dump.",
         "Reinicie o launcher e depois prepare o jogo a partir do seu dump."},
        {"first build unfinished", {"tkvp.pak", "cache/modules/ok"},
         "Restart the launcher. The game will then be compiled (the dump is not needed).",
         "Reinicie o launcher. Depois o jogo será compilado (o dump não é necessário)."},
        {"built for the old version", {"tkvp.pak", "cache/modules/ok", "tkvp.exe"},
         "Restart the launcher. The game will be compiled again for the new version (the dump is not needed).",
         "Reinicie o launcher. O jogo será compilado de novo para a versão nova (o dump não é necessário)."},
        {"built as the new version builds it", {"tkvp.pak", "cache/modules/ok", "tkvp.exe", "stamp"},
         "Restart the launcher to use the new version. The game stays as it is: it needs no new compiling.",
         "Reinicie o launcher para usar a versão nova. O jogo fica como está: não precisa ser compilado de novo."},
    };
    ui_test::Window w(1040, 640);
    for (const Row& row : rows) {
        clear();
        put(kBase / "sdk/version.txt", "0.2.0\n");
        put(kBase / "sdk/toolchain.txt", "dir=tc\n");
        for (const char* file : row.files) {
            // The stamp "0.2.0 tc" repeats the version in sdk/version.txt and the dir in
            // sdk/toolchain.txt, both written above.
            if (std::string(file) == "stamp")
                put(kBase / "cache/build.stamp", "0.2.0 tc\n");
            else
                put(kBase / file, "x");
        }
        {
            std::lock_guard<std::mutex> guard(u::g_update.mutex);
            u::g_update.release.state = u::State::Installed;
            u::g_update.release.version = "0.2.0";
        }
        for (kiln::Language language : {kiln::Language::en, kiln::Language::pt}) {
            const bool pt = language == kiln::Language::pt;
            kiln::set_language(language);
            const std::string text = w.frame(launcher::update_ui);
            EXPECT_TRUE(has_text(text, pt ? row.pt : row.en)) << row.what << "\n" << text;
            // After installing, the page gives both versions: the installed 0.2.0 and the 0.1.37
            // this window still runs.
            EXPECT_TRUE(has_text(text, pt ? "Versão instalada: 0.2.0 (esta janela ainda roda a 0.1.37)"
                                          : "Installed version: 0.2.0 (this window still runs 0.1.37)"))
                << text;
        }
    }
    kiln::set_language(kiln::Language::en);
    u::set_state(u::State::Idle, "");
    clear();
}

}  // namespace
