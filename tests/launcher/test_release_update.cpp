// A release made by tools/build.py --release (at build time, on the host), of a launcher one
// version up, served from 127.0.0.1 and installed by vk3-frontend --update over an installation
// with a player's files: the launcher that starts afterwards is the new version, and nothing of
// the player's changed, also in a folder outside the ANSI code page. Under wine the package is the
// Windows build's, with SDL3.dll.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host_run.h"
#include "install_kit.h"
#include "loopback_server.h"
#include "remove_tree.h"

namespace {

const std::string kNext = "0.2.0";
const std::string kPackage = "vk3grumhorn-native-" + kNext + "-windows.zip";

struct Outcome {
    int code = 0;
    std::string output;
};

Outcome launch(const fs::path& launcher, const std::string& api) {
    test_support::set_env("VK3_UPDATE_API", api);
    const test_support::RunResult result = test_support::run_program({test_support::utf8(launcher), "--update"});
    test_support::set_env("VK3_UPDATE_API", "http://127.0.0.1:9/");
    return {result.code, result.out};
}

// What a player has beside the launcher, relative path to content.
const std::map<std::string, std::string> kPlayerFiles = {
    {"tkvp.ini", "[launcher]\ncheck_updates = false\n[game]\nsave = mine-1.sav\n"},
    {"tkvp.pak", "the player's game data"},
    {"tkvp.exe", "the player's built game"},
    {"saves/mine-1.sav", "a save"},
    {"mods/kits/mod.ini", "[mod]\nname = Kits\n"},
    {"screenshots/tkvp-1.png", "a picture"},
    {"cache/modules/ok", "0.1.0\n"},
    {"cache/build.stamp", "0.1.0 tc-host\n"},
    {"toolchain/tc-host/bin/readme", "the unpacked compiler"},
};

}  // namespace

TEST(ReleaseUpdate, UpdateInstallsTheReleasePackage) {
    if (!test_support::host_tools_available()) GTEST_SKIP() << "no host tools: no loopback server";
    // The installation in a folder whose name the ANSI code page cannot spell, as a player in
    // Brazil or Japan may have it.
    const fs::path site = make_temp("release-site"), top = make_temp("release-inst");
    const fs::path inst = top / test_support::path_from_utf8("Jogos ção 日本");
    fs::create_directories(inst);
    const fs::path release = VK3_RELEASE_DIR;
    for (const char* name : {"sha256sums.txt", kPackage.c_str()}) fs::copy_file(release / name, site / name);
    const std::string digest = sha256sum(site / kPackage);
    EXPECT_EQ(slurp(site / "sha256sums.txt"), digest + "  " + kPackage + "\n");

    // One folder vk3grumhorn-native with the launcher, the SDK and licences; nothing of a player's.
    test_support::RunResult listing =
        host_run({"python3", "-c",
                  "import hashlib, sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "names = z.namelist()\n"
                  "print('launcher', hashlib.sha256(z.read('vk3grumhorn-native/vk3-frontend.exe')).hexdigest())\n"
                  "print('\\n'.join(sorted(set(n.split('/')[1] for n in names if n.count('/') and n.split('/')[1]))))\n"
                  "print('tops', sorted(set(n.split('/')[0] for n in names)))\n",
                  hp(site / kPackage)});
    ASSERT_EQ(listing.code, 0) << listing.out;
    const std::string out = listing.out;
    EXPECT_NE(out.find("tops ['vk3grumhorn-native']"), std::string::npos) << out;
    std::vector<std::string> entries = {"vk3-frontend.exe\n", "sdk\n", "licenses\n", "achievements\n", "docs\n"};
    if (VK3_RELEASE_WINDOWS) entries.push_back("SDL3.dll\n");
    for (const std::string& entry : entries) EXPECT_NE(out.find(entry), std::string::npos) << entry << out;
    for (const char* entry : {"tkvp.ini\n", "tkvp.pak\n", "tkvp.exe\n", "saves\n", "mods\n", "screenshots\n",
                              "logs\n", "cache\n", "toolchain\n"})
        EXPECT_EQ(out.find(entry), std::string::npos) << entry << out;

    LoopbackServer server{site};
    ASSERT_GT(server.port, 0);
    put(site / "latest.json", "{\"html_url\": \"" + server.url("") + "\", \"tag_name\": \"v" + kNext +
                                  "\", \"assets\": [{\"name\": \"" + kPackage + "\", \"size\": " +
                                  std::to_string(fs::file_size(site / kPackage)) + ", \"browser_download_url\": \"" +
                                  server.url(kPackage) + "\"}, {\"name\": \"sha256sums.txt\", \"size\": 90, "
                                  "\"browser_download_url\": \"" + server.url("sha256sums.txt") + "\"}]}\n");

    // An installation of this version with an old SDK and the player's files.
    fs::copy_file(VK3_FRONTEND, inst / "vk3-frontend.exe");
    put(inst / "sdk/version.txt", "0.0.1-old\n");
    put(inst / "achievements/achievements.json", "{\"achievements\": []}");  // the old version's
    for (const auto& [path, text] : kPlayerFiles) put(inst / path, text);

    Outcome run = launch(inst / "vk3-frontend.exe", server.url("latest.json"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[update] latest release " + kNext + " (this is 0.1.37)"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[update] installed " + kNext), std::string::npos) << run.output;
    // The packaged launcher (the next version's, stripped of its debug information).
    EXPECT_NE(out.find("launcher " + sha256sum(inst / "vk3-frontend.exe") + "\n"), std::string::npos) << out;
    EXPECT_LT(fs::file_size(inst / "vk3-frontend.exe"), fs::file_size(VK3_FRONTEND_NEXT));
    EXPECT_EQ(slurp(inst / "sdk/version.txt"), slurp(std::string(VK3_SOURCE_DIR) + "/sdk/version.txt"));
    // What the launcher runs, compiles and links from the SDK, under the names it uses; the tools
    // are programs of the package's platform.
    for (const char* entry : {"sdk/bin/armlift.exe", "sdk/bin/dsd.exe", "sdk/sdl3/lib/libSDL3.dll.a", "sdk/game/main.cpp",
                              "sdk/game/icon.rc", "sdk/manifest.tsv", "sdk/toolchain.txt", "sdk/include/kiln/guest.h"})
        EXPECT_TRUE(fs::is_regular_file(inst / entry)) << entry;
    const std::string magic = VK3_RELEASE_WINDOWS ? "MZ" : "\x7f" "ELF";
    for (const char* tool : {"vk3-frontend.exe", "sdk/bin/armlift.exe", "sdk/bin/dsd.exe"})
        EXPECT_EQ(slurp(inst / tool).substr(0, magic.size()), magic) << tool;
    if (VK3_RELEASE_WINDOWS) {
        EXPECT_EQ(slurp(inst / "SDL3.dll").substr(0, 2), "MZ");
    }
    EXPECT_EQ(slurp(inst / "sdk.old/version.txt"), "0.0.1-old\n");
    // The achievements and the modders' guide are the product's: replaced like the rest of it.
    EXPECT_EQ(slurp(inst / "achievements/achievements.json"),
              slurp(std::string(VK3_SOURCE_DIR) + "/assets/achievements/achievements.json"));
    EXPECT_EQ(slurp(inst / "achievements.old/achievements.json"), "{\"achievements\": []}");
    EXPECT_EQ(slurp(inst / "docs/modding/MODS.md"), slurp(std::string(VK3_SOURCE_DIR) + "/docs/modding/MODS.md"));
    EXPECT_FALSE(fs::exists(inst / "cache/update"));
    for (const auto& [path, text] : kPlayerFiles) EXPECT_EQ(slurp(inst / path), text) << path;

    // The launcher that starts now is the new one: it clears the old entries and is up to date.
    run = launch(inst / "vk3-frontend.exe", server.url("latest.json"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[update] up to date (" + kNext + ")"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(inst / "vk3-frontend.exe.old"));
    EXPECT_FALSE(fs::exists(inst / "sdk.old"));
    EXPECT_FALSE(fs::exists(inst / "achievements.old"));
    for (const auto& [path, text] : kPlayerFiles) EXPECT_EQ(slurp(inst / path), text) << path;

    fs::remove_all(site);
    test_support::remove_tree(top);
}

// Something other than a lock file at cache/update.lock (a folder with a file in it) lets no
// update go on, in either language: the verb is refused, naming it, before anything is
// downloaded, and what another update keeps in cache/update stays.
TEST(ReleaseUpdate, AFolderAtTheUpdateLockLetsNoUpdateGoOn) {
    if (!test_support::host_tools_available()) GTEST_SKIP() << "no host tools: no loopback server";
    const fs::path site = make_temp("release-site"), top = make_temp("release-inst");
    const fs::path inst = top / test_support::path_from_utf8("Atualização ção 日本");
    put(site / kPackage, "a package that no update may fetch");
    put(site / "sha256sums.txt", sha256sum(site / kPackage) + "  " + kPackage + "\n");
    LoopbackServer server{site};
    ASSERT_GT(server.port, 0);
    put(site / "latest.json", "{\"html_url\": \"" + server.url("") + "\", \"tag_name\": \"v" + kNext +
                                  "\", \"assets\": [{\"name\": \"" + kPackage + "\", \"size\": 34, " +
                                  "\"browser_download_url\": \"" + server.url(kPackage) + "\"}, {\"name\": " +
                                  "\"sha256sums.txt\", \"size\": 90, \"browser_download_url\": \"" +
                                  server.url("sha256sums.txt") + "\"}]}\n");
    fs::create_directories(inst);
    fs::copy_file(VK3_FRONTEND, inst / "vk3-frontend.exe");
    put(inst / "sdk/version.txt", "0.0.1-old\n");
    put(inst / "cache/update.lock/held.txt", "kept");
    put(inst / "cache/update/partial.zip", "another update's download");
    fs::path lock = inst / "cache/update.lock";
    const std::string shown = test_support::utf8(lock.make_preferred());
    for (bool pt : {false, true}) {
        put(inst / "tkvp.ini", pt ? "[launcher]\ncheck_updates = false\n[ui]\nlanguage = pt\n"
                                  : "[launcher]\ncheck_updates = false\n");
        const Outcome run = launch(inst / "vk3-frontend.exe", server.url("latest.json"));
        EXPECT_EQ(run.code, 1) << run.output;
        EXPECT_NE(run.output.find(pt ? "error: Há algo que não é um arquivo de trava em " + shown +
                                           " e não foi possível substituí-lo ("
                                     : "error: Something that is not a lock file stands at " + shown +
                                           " and could not be replaced ("),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(slurp(inst / "cache/update/partial.zip"), "another update's download");
        EXPECT_FALSE(fs::exists(inst / "cache/update" / kPackage));
        EXPECT_FALSE(fs::exists(inst / "cache/update/sha256sums.txt"));
        EXPECT_EQ(slurp(inst / "cache/update.lock/held.txt"), "kept");
        EXPECT_EQ(slurp(inst / "vk3-frontend.exe"), slurp(VK3_FRONTEND));
    }
    fs::remove_all(site);
    test_support::remove_tree(top);
}
