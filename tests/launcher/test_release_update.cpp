// A release made by tools/build.py --release, of a launcher one version up, served from
// 127.0.0.1 and installed by vk3-frontend --update over an installation with a player's files:
// the launcher that starts afterwards is the new version, and nothing of the player's changed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "install_kit.h"
#include "loopback_server.h"
#include "process.h"

namespace {

const std::string kNext = "0.2.0";
const std::string kPackage = "vk3grumhorn-native-" + kNext + "-windows.zip";

struct Outcome {
    int code = 0;
    std::string output;
};

Outcome launch(const fs::path& launcher, const std::string& api) {
    Outcome run;
    run.code = launcher::run_process({"/usr/bin/env", "VK3_UPDATE_API=" + api, launcher.string(), "--update"},
                                     run.output, "");
    return run;
}

// What a player has beside the launcher, relative path to content.
const std::map<std::string, std::string> kPlayerFiles = {
    {"tkvp.ini", "[launcher]\ncheck_updates = false\n[game]\nsave = mine-1.sav\n"},
    {"tkvp.pak", "the player's game data"},
    {"tkvp.exe", "the player's built game"},
    {"saves/mine-1.sav", "a save"},
    {"mods/kits/mod.ini", "[mod]\nname = Kits\n"},
    {"screenshots/tkvp-1.png", "a picture"},
    {"achievements/achievements.json", "{\"achievements\": []}"},
    {"cache/modules/ok", "0.1.0\n"},
    {"cache/build.stamp", "0.1.0 tc-host\n"},
    {"toolchain/tc-host/bin/readme", "the unpacked compiler"},
};

}  // namespace

TEST(ReleaseUpdate, UpdateInstallsTheReleasePackage) {
#ifndef VK3_FRONTEND_NEXT
    GTEST_SKIP() << "tools/build.py runs on the host: no release test in this build";
#else
    const fs::path site = make_temp("release-site"), inst = make_temp("release-inst");
    std::string out;
    ASSERT_EQ(launcher::run_process({VK3_PYTHON, std::string(VK3_SOURCE_DIR) + "/tools/build.py", "--release",
                                     site.string(), "--build", VK3_BINARY_DIR, "--no-build", "--version", kNext,
                                     "--launcher", VK3_FRONTEND_NEXT},
                                    out, ""),
              0)
        << out;
    ASSERT_TRUE(fs::exists(site / kPackage)) << out;
    const std::string digest = sha256sum(site / kPackage);
    EXPECT_EQ(slurp(site / "sha256sums.txt"), digest + "  " + kPackage + "\n");

    // One folder vk3grumhorn-native with the launcher, the SDK and licences; nothing of a player's.
    ASSERT_EQ(launcher::run_process({VK3_PYTHON, "-c",
                                     "import sys, zipfile\n"
                                     "names = zipfile.ZipFile(sys.argv[1]).namelist()\n"
                                     "print('\\n'.join(sorted(set(n.split('/')[1] for n in names if n.count('/') "
                                     "and n.split('/')[1]))))\n"
                                     "print('tops', sorted(set(n.split('/')[0] for n in names)))\n",
                                     (site / kPackage).string()},
                                    out, ""),
              0)
        << out;
    EXPECT_NE(out.find("tops ['vk3grumhorn-native']"), std::string::npos) << out;
    for (const char* entry : {"vk3-frontend.exe\n", "sdk\n", "licenses\n"})
        EXPECT_NE(out.find(entry), std::string::npos) << entry << out;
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
    for (const auto& [path, text] : kPlayerFiles) put(inst / path, text);

    Outcome run = launch(inst / "vk3-frontend.exe", server.url("latest.json"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[update] latest release " + kNext + " (this is 0.1.37)\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[update] installed " + kNext + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(slurp(inst / "vk3-frontend.exe"), slurp(VK3_FRONTEND_NEXT));
    EXPECT_EQ(slurp(inst / "sdk/version.txt"), slurp(std::string(VK3_SOURCE_DIR) + "/sdk/version.txt"));
    EXPECT_TRUE(fs::exists(inst / "sdk/game/main.cpp"));
    EXPECT_EQ(slurp(inst / "sdk.old/version.txt"), "0.0.1-old\n");
    EXPECT_FALSE(fs::exists(inst / "cache/update"));
    for (const auto& [path, text] : kPlayerFiles) EXPECT_EQ(slurp(inst / path), text) << path;

    // The launcher that starts now is the new one: it clears the old entries and is up to date.
    run = launch(inst / "vk3-frontend.exe", server.url("latest.json"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[update] up to date (" + kNext + ")\n"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(inst / "vk3-frontend.exe.old"));
    EXPECT_FALSE(fs::exists(inst / "sdk.old"));
    for (const auto& [path, text] : kPlayerFiles) EXPECT_EQ(slurp(inst / path), text) << path;

    fs::remove_all(site);
    fs::remove_all(inst);
#endif
}
