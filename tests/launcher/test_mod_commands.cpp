// The per-mod options list for the Settings page and the verbs --install-mod / --mod-from-dump.
#if defined(_WIN32) && !defined(NTDDI_VERSION)
#define NTDDI_VERSION 0x0A000006  // the pseudo console's declarations
#endif
#include <SDL3/SDL_timer.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <tuple>

#include "child_kit.h"
#include "file_lock.h"
#include "kiln/bps.h"
#include "kiln/crc32.h"
#include "kiln/dump.h"
#include "kiln/mod_package.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "line_ends.h"
#include "mod_commands.h"
#include "mods_folder.h"

#ifdef _WIN32
#include <tlhelp32.h>
#endif

namespace {

using namespace mods_test;
namespace m = launcher::mods;

#ifdef _WIN32
constexpr bool kWindowsNames = true;  // a name there is UTF-16: bytes that are no UTF-8 cannot be in it
#else
constexpr bool kWindowsNames = false;
#endif

const std::string kOne = R"({"settings": [{"id": "kits", "options": [{"id": "home"}, {"id": "away"}]}]})";
const std::string kTwo = R"({"settings": [{"id": "kits", "options": [{"id": "home"}]}, {"id": "ball", "options": [{"id": "old"}]}]})";

struct Listed {
    std::string name;
    bool enabled;
    size_t options;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed() {
    std::vector<Listed> out;
    for (const kiln::ModSettings& mod : launcher::mods_settings_list())
        out.push_back({mod.name, mod.enabled, mod.settings.size()});
    return out;
}

void request_settings() {
    m::g_open_settings = true;
    ASSERT_TRUE(launcher::mods_take_settings_request());
    ASSERT_FALSE(launcher::mods_take_settings_request());
}

void wait_past_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

TEST_F(ModsFolder, SettingsListFollowsFolderAndEnabledList) {
    make_mod(mods() / "A", "name = Alpha\n");
    make_mod(mods() / "B", "name = Beta\nversion = 2\n", kOne);
    make_mod(mods() / "C", "");
    launcher::settings_set("mods", "enabled", "B, A");

    EXPECT_EQ(listed(), (std::vector<Listed>{{"Beta", true, 1}}));
    ASSERT_EQ(launcher::mods_settings_list()[0].version, "2");

    launcher::settings_set("mods", "enabled", "A");
    request_settings();  // compares at once
    const Uint64 compared = SDL_GetTicks();
    EXPECT_EQ(listed(), (std::vector<Listed>{{"Beta", false, 1}}));

    // a new mod shows up after the pause; disabled mods in name order
    make_mod(mods() / "0 first", "", kOne);
    const size_t soon = listed().size();
    // a busy machine may have taken the whole pause already
    if (SDL_GetTicks() - compared < 1000)
        EXPECT_EQ(soon, 1u);
    else
        test_support::leave_out("the pause passed before the list was asked again");
    wait_past_pause();
    EXPECT_EQ(listed(), (std::vector<Listed>{{"0 first", false, 1}, {"Beta", false, 1}}));

    // options edited in place wait for a change of the names or of the enabled value
    put(mods() / "B/settings.json", kTwo);
    wait_past_pause();
    EXPECT_EQ(listed()[1].options, 1u);
    launcher::settings_set("mods", "enabled", "B, A");
    request_settings();
    EXPECT_EQ(listed(), (std::vector<Listed>{{"Beta", true, 2}, {"0 first", false, 1}}));
}

// Runs a verb and returns its exit code and the last line it printed (other log lines, such as
// the package reader's, come before it).
std::pair<int, std::string> run_verb(const std::string& verb, const std::string& path) {
    testing::internal::CaptureStderr();
    int code = launcher::mods_cli(verb, path);
    std::string out = testing::internal::GetCapturedStderr();
    size_t start = out.size() > 1 ? out.rfind('\n', out.size() - 2) : std::string::npos;
    return {code, start == std::string::npos ? out : out.substr(start + 1)};
}

TEST_F(ModsFolder, InstallVerbReportsAndMovesTheEnabledList) {
    put(outside / "notes.txt", "text");
    EXPECT_EQ(run_verb("--install-mod", (outside / "notes.txt").string()),
              std::make_pair(1, std::string("error: A mod is a folder or a .zip.\n")));
    kiln::set_language(kiln::Language::pt);
    EXPECT_EQ(run_verb("--install-mod", (outside / "notes.txt").string()),
              std::make_pair(1, std::string("error: Um mod é uma pasta ou um .zip.\n")));
    kiln::set_language(kiln::Language::en);

    make_mod(mods() / "A", "name = Kits\nversion = 1.0\n");
    launcher::settings_set("mods", "enabled", "gone.zip, A");
    make_mod(outside / "B", "name = Kits\nversion = 1.1\n");
    EXPECT_EQ(run_verb("--install-mod", (outside / "B").string()),
              std::make_pair(0, std::string("Mod updated: B (version 1.1); A was deleted from the mods folder and the new "
                                            "one takes its place. The original was not changed.\n")));
    EXPECT_FALSE(fs::exists(mods() / "A"));
    kiln::Config on_disk;
    ASSERT_TRUE(kiln::ini_load(base() + "tkvp.ini", on_disk));
    EXPECT_EQ(on_disk.get("mods", "enabled"), "gone.zip, B");  // unknown items stay
}

// A name's escape sequence would recolour the player's terminal: the verb shows it escaped, and
// the installed copy's name has none.
TEST_F(ModsFolder, ControlCharactersOfANameNeverReachTheConsole) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows file name cannot hold control characters";
#endif
    fs::create_directories(outside / "\x1b[31mKits");
    EXPECT_EQ(run_verb("--install-mod", (outside / "\x1b[31mKits").string()),
              std::make_pair(1, std::string("error: \\x1b[31mKits is not a mod: it has no mod.ini (see "
                                            "docs/modding/MODS.md).\n")));
    make_mod(outside / "\x1b[31mKits", "name = Kits\n");
    EXPECT_EQ(run_verb("--install-mod", (outside / "\x1b[31mKits").string()),
              std::make_pair(0, std::string("Mod added: -[31mKits (copied to the mods folder; the original was not "
                                            "changed). Turn it on in the list.\n")));
    EXPECT_TRUE(fs::is_directory(mods() / "-[31mKits"));
}

// The marks that turn text around, and (where the system allows them in names) bytes that are
// no UTF-8, reach neither the console nor the name of the installed copy.
TEST_F(ModsFolder, BidirectionalMarksAndStrayBytesOfANameAreEscaped) {
    struct Case {
        std::string name, shown, installed;
        bool posix_only;
    } cases[] = {
        {"\xE2\x80\x8F" "Kits \xE6\x97\xA5\xD8\x9C", "\\u200fKits \xE6\x97\xA5\\u061c", "-Kits \xE6\x97\xA5-", false},
        {"Kits\xFF\xED\xA0\x80", "Kits\\xff\\xed\\xa0\\x80", "Kits----", true},
    };
    for (const Case& c : cases) {
        if (c.posix_only && kWindowsNames) continue;
        SCOPED_TRACE(c.installed);
        const fs::path source = test_support::path_from_utf8(test_support::utf8(outside) + "/" + c.name);
        fs::create_directories(source);
        EXPECT_EQ(run_verb("--install-mod", test_support::utf8(source)),
                  std::make_pair(1, "error: " + c.shown + " is not a mod: it has no mod.ini (see docs/modding/MODS.md).\n"));
        make_mod(source, "name = Kits\n");
        EXPECT_EQ(run_verb("--install-mod", test_support::utf8(source)),
                  std::make_pair(0, "Mod added: " + c.installed +
                                        " (copied to the mods folder; the original was not changed). Turn it on in the list.\n"));
        EXPECT_EQ(m::mod_names(), std::vector<std::string>{c.installed});
        test_support::remove_tree(mods());
    }
}

TEST_F(ModsFolder, DumpVerbReportsFailures) {
    auto [code, out] = run_verb("--mod-from-dump", std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "error: tkvp.pak is missing: prepare the game first (home screen).\n");

    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds", base() + "tkvp.pak", error,
                                 [](double) {}))
        << error;
    EXPECT_EQ(run_verb("--mod-from-dump", std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds"),
              std::make_pair(1, std::string("error: That dump does not change any of the game's files.\n")));
    EXPECT_EQ(launcher::settings().get("mods", "enabled"), "");
}

}  // namespace

namespace {

// The launcher itself, copied into a fresh installation folder so that folder is its base.
TEST(ModVerbs, LauncherRunsThemWithoutAWindow) {
    fs::path dir = test_support::make_temp_folder("modverbs");
    fs::copy_file(VK3_FRONTEND, dir / "vk3-frontend");
    fs::permissions(dir / "vk3-frontend", fs::perms::owner_all, fs::perm_options::add);
    put(dir / "tkvp.ini", "[ui]\nlanguage = pt\n");
    make_mod(dir / "src", "name = Kits\nversion = 1\n");
    zip_folder(dir / "src", dir / "Kits.ZIP");

    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), (dir / "vk3-frontend").string());
        std::string out;
        int code = launcher::run_process(args, out, dir.string());
        return std::make_pair(code, lf(out));
    };
    auto [code, out] = run({"--install-mod", (dir / "Kits.ZIP").string()});
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Mod adicionado: Kits.zip (copiado para a pasta mods; o original não foi alterado). Ligue-o na "
                       "lista.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(slurp(dir / "mods/Kits.zip"), slurp(dir / "Kits.ZIP"));

    std::tie(code, out) = run({"--mod-from-dump", (dir / "Kits.ZIP").string()});
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("error: Falta o tkvp.pak: prepare o jogo antes (tela inicial).\n"), std::string::npos) << out;
    EXPECT_NE(slurp(dir / "logs/launcher.log").find("error: Falta o tkvp.pak"), std::string::npos);

    // a path that is not there is not "neither a folder nor a .zip": it says so, in both languages
    for (const char* language : {"pt", "en"}) {
        put(dir / "tkvp.ini", std::string("[ui]\nlanguage = ") + language + "\n");
        const std::string missing = test_support::utf8(dir / "Kits (cópia).zip");
        std::tie(code, out) = run({"--install-mod", missing});
        EXPECT_EQ(code, 1);
        EXPECT_NE(out.find("error: " + missing + (language[0] == 'p' ? " não existe.\n" : " does not exist.\n")),
                  std::string::npos)
            << out;
    }
    fs::remove_all(dir);
}

// What a player reads when the verb is typed in a console: the text as it was written, accents
// and Japanese included, in both languages. On Windows the launcher is a GUI program, and cmd.exe
// waits for it only as `start /wait` (the README says so); the console there reads UTF-8 bytes in
// its own code page unless it is handed characters.
TEST(ModVerbs, AConsoleShowsTheirTextAsWritten) {
    test_support::TempFolder dir("verbs ção 日本");
    const fs::path install = dir.path / test_support::path_from_utf8("Jogos ção 日本");
    const fs::path frontend = install / "vk3-frontend.exe";
    fs::create_directories(install);
    fs::copy_file(VK3_FRONTEND, frontend);
    fs::permissions(frontend, fs::perms::owner_all, fs::perm_options::add);
    const struct {
        const char* language;
        const char* mod;
        const char* shown;
    } rows[] = {{"en", "Kits ção 日本",
                 "Mod added: Kits ção 日本 (copied to the mods folder; the original was not changed). Turn it on in the "
                 "list.\n"},
                {"pt", "Bola ção 日本",
                 "Mod adicionado: Bola ção 日本 (copiado para a pasta mods; o original não foi alterado). Ligue-o na "
                 "lista.\n"}};
    for (const auto& row : rows) {
        put(install / "tkvp.ini", std::string("[ui]\nlanguage = ") + row.language + "\n");
        const fs::path source = dir.path / test_support::path_from_utf8(row.mod);
        put(source / "mod.ini", std::string("[mod]\nname = ") + row.mod + "\n");
        test_support::RunResult shown = test_support::run_in_console(
            {test_support::utf8(frontend), "--install-mod", test_support::utf8(source)}, test_support::utf8(install));
        EXPECT_EQ(shown.code, 0) << row.language << "\n" << shown.out;
        EXPECT_NE(shown.out.find(row.shown), std::string::npos) << row.language << "\n" << shown.out;
    }
}

// A fresh installation holding a copy of the launcher, which takes its folder as its base.
struct Installation {
    test_support::TempFolder dir{"install ção 日本"};
    fs::path frontend = dir.path / "vk3-frontend.exe";
    fs::path mods = dir.path / "mods";
    Installation() {
        fs::copy_file(VK3_FRONTEND, frontend);
        fs::permissions(frontend, fs::perms::owner_all, fs::perm_options::add);
        language("en");
    }
    void language(const std::string& code) {
        put(dir.path / "tkvp.ini", "[ui]\nlanguage = " + code + "\n[launcher]\ncheck_updates = false\n");
    }
    std::vector<std::string> in_mods() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(mods, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(test_support::utf8(it->path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The launcher with at most 1 GiB of address space. The sanitizer reserves far more than that
    // up front: there, no single allocation may pass 1 GiB instead.
    test_support::RunResult run_within_1_gib(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {VK3_PYTHON, "-c",
                                         "import os, resource, sys\n"
                                         "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
                                         "os.execv(sys.argv[1], sys.argv[1:])",
                                         test_support::utf8(frontend)};
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string saved = asan ? asan : "";
        if (test_support::kSlowdown > 1) {
            argv.erase(argv.begin(), argv.begin() + 3);
            test_support::set_env("ASAN_OPTIONS", saved + ":max_allocation_size_mb=1024");
        }
        argv.insert(argv.end(), args.begin(), args.end());
        // glibc reserves 64 MiB of address space for each thread's own heap: two of them leave
        // the window room to open within the limit
        test_support::set_env("MALLOC_ARENA_MAX", "2");
        test_support::RunResult r = test_support::run_program(argv, test_support::utf8(dir.path));
        test_support::unset_env("MALLOC_ARENA_MAX");
        if (test_support::kSlowdown > 1) test_support::set_env("ASAN_OPTIONS", saved);
        r.out = lf(r.out);
        return r;
    }
};

// A mod.ini or settings.json larger than any real one (a zip bomb of 1 MB whose mod.ini inflates
// to 1 GiB, a folder's mod.ini of 3 GiB of holes) is refused before anything is copied, and one already in
// mods/ is listed without being read whole: by a later install, and by the window's Mods page.
TEST(ModVerbs, OversizedModTextsAreRefusedAndNeverReadWhole) {
    if (!test_support::have_resource_limits()) GTEST_SKIP() << "needs an address-space limit for the launcher";
    Installation at;
    const fs::path src = at.dir.path / "sources";
    fs::create_directories(src);
    for (const auto& [member, mib] : {std::pair{"mod.ini", "1024"}, {"settings.json", "64"}}) {
        test_support::RunResult made =
            host_run({"python3", std::string(VK3_SOURCE_DIR) + "/tests/launcher/make_mod_bomb.py",
                      hp(src / (std::string(member) + ".zip")), member, mib});
        ASSERT_EQ(made.code, 0) << made.out;
    }
    put(src / "holes" / "mod.ini", "[mod]\nname = Holes\n");
    fs::resize_file(src / "holes" / "mod.ini", uint64_t(3) << 30);

    const struct {
        const char* language;
        const char* source;
        const char* shown;
    } rows[] = {
        {"en", "mod.ini.zip", "error: mod.ini.zip: mod.ini is larger than 1 MiB.\n"},
        {"en", "settings.json.zip", "error: settings.json.zip: settings.json is larger than 4 MiB.\n"},
        {"en", "holes", "error: holes: mod.ini is larger than 1 MiB.\n"},
        {"pt", "mod.ini.zip", "error: mod.ini.zip: mod.ini tem mais de 1 MiB.\n"},
    };
    for (const auto& row : rows) {
        at.language(row.language);
        test_support::RunResult r = at.run_within_1_gib({"--install-mod", test_support::utf8(src / row.source)});
        EXPECT_EQ(r.code, 1) << row.source << "\n" << r.out;
        EXPECT_NE(r.out.find(row.shown), std::string::npos) << row.source << "\n" << r.out;
        EXPECT_EQ(at.in_mods(), std::vector<std::string>{}) << row.source;
    }

    at.language("en");
    fs::create_directories(at.mods);
    fs::copy_file(src / "mod.ini.zip", at.mods / "bomb.zip");
    make_mod(src / "Kits", "name = Kits\n");
    test_support::RunResult r = at.run_within_1_gib({"--install-mod", test_support::utf8(src / "Kits")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Mod added: Kits "), std::string::npos) << r.out;

    const std::vector<std::pair<const char*, std::string>> env = {
        {"SDL_VIDEO_DRIVER", "offscreen"}, {"SDL_RENDER_DRIVER", "software"}, {"VK3_UPDATE_API", "http://127.0.0.1:9/"},
        {"VK3_LAUNCHER_SHOT", test_support::utf8(at.dir.path / "shot.bmp")}, {"VK3_LAUNCHER_TAB", "2"}};
    for (const auto& [name, value] : env) test_support::set_env(name, value);
    r = at.run_within_1_gib({});
    for (const auto& [name, value] : env) test_support::unset_env(name);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(at.dir.path / "shot.bmp"));
    EXPECT_EQ(at.in_mods(), (std::vector<std::string>{"Kits", "bomb.zip"}));
}

// A FIFO given as the mod or the dump: opening it would wait for a writer for ever.
TEST(ModVerbs, APipeGivenAsTheFileIsRefusedAtOnce) {
    Installation at;
    const fs::path pipe_zip = at.dir.path / "pipe.zip", pipe_nds = at.dir.path / "pipe.nds";
    if (!test_support::make_fifo(pipe_zip) || !test_support::make_fifo(pipe_nds))
        GTEST_SKIP() << "no FIFOs in this system's file system";
    put(at.dir.path / "sdk" / "version.txt", "1.0\n");  // --prepare wants an SDK before it looks at the dump
    const std::string nds = test_support::utf8(pipe_nds);
    const struct {
        const char* verb;
        fs::path path;
        std::string shown;
    } rows[] = {
        {"--install-mod", pipe_zip, "error: pipe.zip is not a file.\n"},
        {"--mod-from-dump", pipe_nds, "error: " + nds + " is not a file.\n"},
        {"--prepare", pipe_nds, "error: " + nds + " is not a file.\n"},
    };
    for (const auto& row : rows) {
        std::string out;
        // a limit only so that a waiting launcher ends the test; the verdict is its answer
        int code = launcher::run_process_limited(
            {test_support::utf8(at.frontend), row.verb, test_support::utf8(row.path)}, out, test_support::utf8(at.dir.path),
            120000);
        EXPECT_EQ(code, 1) << row.verb << "\n" << out;
        EXPECT_NE(lf(out).find(row.shown), std::string::npos) << row.verb << "\n" << out;
    }
    EXPECT_EQ(at.in_mods(), std::vector<std::string>{});
}

// The modders' guide's example mod installs from its folder and as a zip made by zip (packed
// inside one top folder, as modders do), reads with its option, and every BPS patch in it
// applies to its file in a tkvp.pak made from the test cartridge.
TEST_F(ModsFolder, TheGuidesExampleModInstallsAndItsPatchesApply) {
    const fs::path example = fs::path(VK3_MODDING_DOCS) / "example";
    EXPECT_EQ(run_verb("--install-mod", example.string()),
              std::make_pair(0, std::string("Mod added: example (copied to the mods folder; the original was not "
                                            "changed). Turn it on in the list.\n")));
    m::ModEntry folder = m::read_mod("example");
    EXPECT_EQ(folder.name, "Example Kits");
    EXPECT_EQ(folder.version, "1.0");
    ASSERT_EQ(folder.settings.size(), 1u);
    EXPECT_EQ(folder.settings[0].id, "kit_colour");
    EXPECT_EQ(folder.settings[0].choices.size(), 2u);
    EXPECT_EQ(folder.settings[0].default_choice, "blue");

    fs::copy(example, outside / "Example Kits", fs::copy_options::recursive);
    test_support::RunResult zip_run = host_run({"zip", "-q", "-r", "Example Kits.zip", "Example Kits"}, outside);
    ASSERT_EQ(zip_run.code, 0) << zip_run.out;
    auto [code, said] = run_verb("--install-mod", (outside / "Example Kits.zip").string());
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(said.rfind("Mod updated: Example Kits.zip (version 1.0); example was deleted", 0), 0u) << said;
    EXPECT_EQ(m::mod_names(), std::vector<std::string>{"Example Kits.zip"});
    m::ModEntry zipped = m::read_mod("Example Kits.zip");
    EXPECT_EQ(zipped.name, "Example Kits");
    EXPECT_EQ(zipped.settings.size(), 1u);

    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds", base() + "tkvp.pak", error,
                                 [](double) {}))
        << error;
    kiln::RomImage rom;
    ASSERT_TRUE(rom.open(base() + "tkvp.pak"));
    kiln::ModPackage package;
    ASSERT_TRUE(package.open(base() + "mods/Example Kits.zip", error)) << error;
    int patches = 0;
    for (const kiln::ModPackage::Entry& e : package.entries) {
        const std::string prefix = "files/", suffix = ".bps";
        if (e.name.rfind(prefix, 0) != 0 || e.name.size() <= prefix.size() + suffix.size() ||
            e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string target = e.name.substr(prefix.size(), e.name.size() - prefix.size() - suffix.size());
        const kiln::NitroFile* file = nullptr;
        std::vector<kiln::NitroFile> files = kiln::nitro_files(rom);
        for (const kiln::NitroFile& f : files)
            if (f.path == target) file = &f;
        ASSERT_NE(file, nullptr) << target << " is not a file of the game";
        std::vector<uint8_t> patch, result;
        ASSERT_TRUE(package.read(e, patch, error)) << error;
        std::vector<uint8_t> source = rom.bytes(file->start, file->end - file->start);
        EXPECT_TRUE(kiln::bps_apply(patch, source.data(), source.size(), result, error)) << e.name << ": " << error;
        if (target == "data/four.bin") {
            EXPECT_EQ(std::string(result.begin(), result.end()), std::string("\x01\x02\x03\x04KILN"));
        }
        ++patches;
    }
    EXPECT_EQ(patches, 1);
}

}  // namespace

namespace {

void le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A .zip as zip stores it (one member, mod.ini, stored) with `hole` bytes of holes between its
// member and its directory: a large file that costs no disk, which the install copies whole and
// the reader never looks into.
void sparse_zip(const fs::path& zip, uint32_t hole) {
    const std::string name = "mod.ini", text = "[mod]\nname = Big\n";
    const uint32_t crc = kiln::crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::string local, central, end;
    le(local, 0x04034b50, 4), le(local, 20, 2), le(local, 0, 2), le(local, 0, 2), le(local, 0, 2), le(local, 0x21, 2);
    le(local, crc, 4), le(local, uint32_t(text.size()), 4), le(local, uint32_t(text.size()), 4);
    le(local, uint32_t(name.size()), 2), le(local, 0, 2);
    local += name + text;
    le(central, 0x02014b50, 4), le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0x21, 2), le(central, crc, 4), le(central, uint32_t(text.size()), 4);
    le(central, uint32_t(text.size()), 4), le(central, uint32_t(name.size()), 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0, 2), le(central, 0, 4), le(central, 0, 4);
    central += name;
    le(end, 0x06054b50, 4), le(end, 0, 2), le(end, 0, 2), le(end, 1, 2), le(end, 1, 2);
    le(end, uint32_t(central.size()), 4), le(end, uint32_t(local.size()) + hole, 4), le(end, 0, 2);
    put(zip, local);
    fs::resize_file(zip, local.size() + hole);
    std::ofstream(zip, std::ios::binary | std::ios::app) << central << end;
}

uint64_t bytes_under(const fs::path& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return fs::file_size(path, ec);
    uint64_t sum = 0;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) sum += it->file_size(ec);
    return sum;
}

// The retail test cartridge with `count` of its files led to new ranges of `each` bytes past its
// end: holes, which read as zeros and differ from every file's own bytes.
void dump_with_large_files(const fs::path& dump, int count, uint32_t each) {
    const std::string retail = std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds";
    std::string bytes = slurp(retail);
    std::vector<kiln::NitroFile> files;
    {
        kiln::RomImage rom;
        ASSERT_TRUE(rom.open(retail));
        files = kiln::nitro_files(rom);
    }
    ASSERT_GE(int(files.size()), count);
    uint32_t fat = 0;  // the allocation table's offset, header word 0x48
    for (int i = 3; i >= 0; --i) fat = fat << 8 | uint8_t(bytes[0x48 + size_t(i)]);
    const uint32_t start = uint32_t(bytes.size() + 0xFFFF) & ~0xFFFFu;
    for (int i = 0; i < count; ++i) {
        std::string range;
        le(range, start + uint32_t(i) * each, 4), le(range, start + uint32_t(i + 1) * each, 4);
        bytes.replace(fat + 8 * files[size_t(i)].id, 8, range);
    }
    put(dump, bytes);
    fs::resize_file(dump, uint64_t(start) + uint64_t(count) * each);
}

// A fresh launcher's run, its output in the installation's language, line ends as on POSIX.
std::pair<int, std::string> run_launcher(const fs::path& frontend, const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test_support::utf8(frontend)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int code = launcher::run_process(argv, out, test_support::utf8(dir));
    return {code, lf(out)};
}

const char* const kOtherRunEn =
    "error: Another launcher is adding a mod to this installation's mods folder. Try again once it has finished.\n";
const char* const kOtherRunPt =
    "error: Outro launcher está adicionando um mod à pasta mods desta instalação. Tente de novo quando ele terminar.\n";

// While another launcher holds the lock over the work in mods/ (here the test itself), neither
// verb touches the working folders, not even the leftovers a killed run seems to have left: they
// may be that launcher's. Once it is free, a run removes them and does its work.
TEST(ModVerbs, WhileAnotherRunWorksInModsBothVerbsRefuse) {
    Installation at;
    const fs::path src = at.dir.path / "sources";
    make_mod(src / "Kits", "name = Kits\n");
    dump_with_large_files(src / "Hack.nds", 1, 4096);
    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds",
                                 test_support::utf8(at.dir.path / "tkvp.pak"), error, [](double) {}))
        << error;
    put(at.mods / ".copiando" / "mod.ini", "[mod]\nname = Other\n");
    put(at.mods / ".criando" / "files" / "a.bin", "other");
    fs::create_directories(at.dir.path / "cache");
    launcher::FileLock held;
    ASSERT_EQ(launcher::try_lock_file(test_support::utf8(at.dir.path / "cache" / "mods.lock"), held),
              launcher::LockResult::Taken);

    const struct {
        const char* language;
        const char* verb;
        const char* source;
        const char* line;
    } rows[] = {
        {"en", "--install-mod", "Kits", kOtherRunEn},
        {"pt", "--install-mod", "Kits", kOtherRunPt},
        {"en", "--mod-from-dump", "Hack.nds", kOtherRunEn},
        {"pt", "--mod-from-dump", "Hack.nds", kOtherRunPt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.verb) + " " + row.language);
        at.language(row.language);
        auto [code, out] = run_launcher(at.frontend, at.dir.path, {row.verb, test_support::utf8(src / row.source)});
        EXPECT_EQ(code, 1) << out;
        EXPECT_NE(out.find(row.line), std::string::npos) << out;
        EXPECT_EQ(at.in_mods(), (std::vector<std::string>{".copiando", ".criando"}));
        EXPECT_EQ(slurp(at.mods / ".criando" / "files" / "a.bin"), "other");
        EXPECT_EQ(slurp(at.mods / ".copiando" / "mod.ini"), "[mod]\nname = Other\n");
    }

    launcher::unlock_file(held);
    at.language("en");
    auto [code, out] = run_launcher(at.frontend, at.dir.path, {"--install-mod", test_support::utf8(src / "Kits")});
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Mod added: Kits (copied"), std::string::npos) << out;
    std::tie(code, out) = run_launcher(at.frontend, at.dir.path, {"--mod-from-dump", test_support::utf8(src / "Hack.nds")});
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Mod created: Hack (1 file, 0 overlays)"), std::string::npos) << out;
    EXPECT_EQ(at.in_mods(), (std::vector<std::string>{"Hack", "Kits"}));
    EXPECT_EQ(slurp(at.mods / "Kits" / "mod.ini"), "[mod]\nname = Kits\n");
}

#ifndef _WIN32
// Stops the launcher where it is and tells once it is stopped: whatever it was doing then is
// what the stop request finds it doing, however busy the machine is.
void freeze(pid_t pid) {
    ::kill(pid, SIGSTOP);
    int status = 0;
    while (::waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
}

// A verb told to stop while it copies a large mod or writes the mod of a large dump ends at
// once: it removes its working folder and what it copied, installs nothing, and says that it
// stopped, in the installation's language.
TEST(ModVerbs, AStopSignalEndsTheWorkAndItsPartialFiles) {
    Installation at;
    const fs::path src = at.dir.path / "sources";
    sparse_zip(src / "Big.zip", 1u << 30);
    put(src / "Big" / "mod.ini", "[mod]\nname = Big\n");
    put(src / "Big" / "data.bin", "");
    fs::resize_file(src / "Big" / "data.bin", uint64_t(1) << 30);
    dump_with_large_files(src / "Big.nds", 8, 16u << 20);
    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds",
                                 test_support::utf8(at.dir.path / "tkvp.pak"), error, [](double) {}))
        << error;

    const struct {
        const char* source;
        int number;
        const char* language;
        const char* work;
        const char* done;  // what the finished work leaves
        const char* line;
    } rows[] = {
        {"Big.zip", SIGTERM, "en", ".copiando", "Big.zip",
         "error: stopped by SIGTERM: the mod was not installed and its partial copy was removed\n"},
        {"Big", SIGINT, "pt", ".copiando", "Big",
         "error: interrompido por SIGINT: o mod não foi instalado e a cópia parcial foi apagada\n"},
        {"Big.nds", SIGHUP, "en", ".criando", "Big/mod.ini",
         "error: stopped by SIGHUP: the mod was not created and its partial folder was removed\n"},
        {"Big.nds", SIGTERM, "pt", ".criando", "Big/mod.ini",
         "error: interrompido por SIGTERM: o mod não foi criado e a pasta parcial foi apagada\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " " + row.language);
        at.language(row.language);
        test_support::remove_tree(at.mods);
        test_support::remove_tree(at.dir.path / "logs");
        const bool dump = std::string(row.source).ends_with(".nds");
        Child launcher({test_support::utf8(at.frontend), dump ? "--mod-from-dump" : "--install-mod",
                        test_support::utf8(src / row.source)},
                       test_support::utf8(at.dir.path));
        ASSERT_TRUE(launcher.started);
        const fs::path work = at.mods / row.work;
        bool seen = false;
        for (int i = 0; i < 90000 && !seen && process_runs(launcher.pid); ++i) {
            seen = fs::exists(work);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!seen) {
            launcher.wait();
            test_support::leave_out("the work ended before it was seen");
            continue;
        }
        freeze(launcher.pid);
        // Under way: a part done, the rest to come (the dump's mod.ini comes last), so the stop
        // finds work to end. Finished: the mod is in place, and the stop changes nothing.
        const bool under_way = !fs::exists(at.mods / row.done) &&
                               bytes_under(work) < (dump ? (uint64_t(8) * (16u << 20)) : (uint64_t(1) << 30));
        const bool finished = fs::exists(at.mods / row.done);
        ::kill(launcher.pid, row.number);
        const auto sent = std::chrono::steady_clock::now();
        ::kill(launcher.pid, SIGCONT);
        const int code = launcher.wait();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        if (!under_way) {
            if (finished) {
                EXPECT_EQ(code, 0);
            }
            test_support::leave_out("the work ended before it could be stopped");
            continue;
        }
        EXPECT_EQ(code, 1);
        ::testing::Test::RecordProperty(std::string("stop_seconds_") + row.source + "_" + row.language,
                                        std::to_string(seconds));
        EXPECT_EQ(at.in_mods(), std::vector<std::string>{}) << "nothing stays in mods/";
        const std::string log = lf(slurp(at.dir.path / "logs/launcher.log"));
        EXPECT_NE(log.find(row.line), std::string::npos) << log;
        EXPECT_EQ(log.find("Mod "), std::string::npos) << log;
    }
}

// Once the work is done, a stop request changes nothing: the verb says its result and ends
// with 0. The launcher writes its result line into a full pipe, so it waits there, its mod in
// place, until the test has sent the signal and reads.
TEST(ModVerbs, AStopSignalAfterTheWorkLeavesItsSuccess) {
    Installation at;
    make_mod(at.dir.path / "Kits", "name = Kits\n");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'x');
    while (::write(pipe_ends[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(pipe_ends[1], F_SETFL, 0);
    const std::string frontend = test_support::utf8(at.frontend), cwd = test_support::utf8(at.dir.path);
    const std::string source = test_support::utf8(at.dir.path / "Kits");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const char* argv[] = {frontend.c_str(), "--install-mod", source.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, frontend.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);

    EXPECT_TRUE(eventually([&] { return fs::exists(at.mods / "Kits" / "mod.ini") && !fs::exists(at.mods / ".copiando"); }));
    ::kill(pid, SIGTERM);
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) != 0;)
        if (n > 0) out.append(chunk, size_t(n));
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out = out.substr(out.find_first_not_of('x'));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Mod added: Kits (copied to the mods folder"), std::string::npos) << out;
    EXPECT_EQ(out.find("stopped"), std::string::npos) << out;
    EXPECT_EQ(at.in_mods(), std::vector<std::string>{"Kits"});
}

// A fresh installation in a folder that cannot be written has no mods/ yet: the install says
// that the folder cannot be written, not that some file is missing. The folder is made
// read-only by a read-only mount of its own, in a mount namespace that ends with the shell.
TEST(ModVerbs, AReadOnlyInstallationSaysItsFolderCannotBeWritten) {
    Installation at;
    const test_support::TempFolder sources("sources ção");
    make_mod(sources.path / "Kits", "name = Kits\n");
    sparse_zip(sources.path / "Kits.zip", 0);
    const std::string dir = test_support::utf8(at.dir.path);
    for (const auto& [language, source] : {std::pair{"en", "Kits"}, {"en", "Kits.zip"}, {"pt", "Kits"}, {"pt", "Kits.zip"}}) {
        SCOPED_TRACE(std::string(language) + " " + source);
        at.language(language);
        const std::string script = "mount --bind '" + dir + "' '" + dir + "' && mount -o remount,bind,ro '" + dir +
                                   "' '" + dir + "' || exit 99; '" + test_support::utf8(at.frontend) +
                                   "' --install-mod '" + test_support::utf8(sources.path / source) +
                                   "' 2>&1; echo \"code=$?\"; exit 0";
        const test_support::RunResult run = test_support::run_host("unshare -m sh -c " + test_support::host_quote(script));
        if (run.code != 0) GTEST_SKIP() << "no read-only mount of its own here: " << run.out;
        const std::string out = lf(run.out);
        EXPECT_NE(out.find("code=1\n"), std::string::npos) << out;
        const std::string expected =
            language[0] == 'e'
                ? "error: This folder cannot be written: " + dir + "/ (Read-only file system). The mod was not "
                  "installed. Move the launcher's whole folder to one you can write to (for example in Documents) and "
                  "start it from there.\n"
                : "error: Não é possível gravar nesta pasta: " + dir + "/ (Read-only file system). O mod não foi "
                  "instalado. Mova a pasta inteira do launcher para uma em que você possa gravar (por exemplo em "
                  "Documentos) e abra-o de lá.\n";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(at.mods));
    }
}

// Two launchers at once: the first, stopped where it is in the middle of its copy, holds the
// work in mods/; a second install and a second mod made from a dump refuse it without touching
// that copy, and the first, let go, puts its own mod in place.
TEST(ModVerbs, ASecondRunWhileOneCopiesIsRefused) {
    Installation at;
    const fs::path src = at.dir.path / "sources";
    sparse_zip(src / "Big.zip", 1u << 30);
    make_mod(src / "Kits", "name = Kits\n");
    dump_with_large_files(src / "Hack.nds", 1, 4096);
    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds",
                                 test_support::utf8(at.dir.path / "tkvp.pak"), error, [](double) {}))
        << error;

    Child first({test_support::utf8(at.frontend), "--install-mod", test_support::utf8(src / "Big.zip")},
                test_support::utf8(at.dir.path));
    ASSERT_TRUE(first.started);
    const fs::path work = at.mods / ".copiando";
    bool seen = false;
    for (int i = 0; i < 90000 && !seen && process_runs(first.pid); ++i) {
        seen = fs::exists(work);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!seen) {
        first.wait();
        return test_support::leave_out("the copy ended before it was seen");
    }
    freeze(first.pid);
    const uint64_t copied = bytes_under(work);
    if (fs::exists(at.mods / "Big.zip")) {
        ::kill(first.pid, SIGCONT);
        first.wait();
        return test_support::leave_out("the copy ended before the first launcher was stopped");
    }
    for (const auto& [verb, source] : {std::pair{"--install-mod", "Kits"}, {"--mod-from-dump", "Hack.nds"}}) {
        auto [code, out] = run_launcher(at.frontend, at.dir.path, {verb, test_support::utf8(src / source)});
        EXPECT_EQ(code, 1) << verb << "\n" << out;
        EXPECT_NE(out.find(kOtherRunEn), std::string::npos) << verb << "\n" << out;
        EXPECT_EQ(at.in_mods(), std::vector<std::string>{".copiando"}) << verb;
        EXPECT_EQ(bytes_under(work), copied) << verb;
    }
    ::kill(first.pid, SIGCONT);
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(at.in_mods(), std::vector<std::string>{"Big.zip"});
    EXPECT_EQ(fs::file_size(at.mods / "Big.zip"), fs::file_size(src / "Big.zip"));
}

// A disk that fills while a mod is made from a dump (a file size limit here): the line names the
// system's reason, and the working folder does not keep the space it took.
TEST(ModVerbs, AModFromADumpOnAFullDiskSaysWhyAndLeavesNothing) {
    Installation at;
    const fs::path src = at.dir.path / "sources";
    dump_with_large_files(src / "Big.nds", 2, 16u << 20);
    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds",
                                 test_support::utf8(at.dir.path / "tkvp.pak"), error, [](double) {}))
        << error;
    const std::string reason = std::make_error_code(std::errc::file_too_large).message();
    for (const auto& [language, line] :
         {std::pair{"en", "error: Could not write to the mods/ folder: " + reason + "\n"},
          {"pt", "error: Não foi possível gravar na pasta mods/: " + reason + "\n"}}) {
        SCOPED_TRACE(language);
        at.language(language);
        std::pair<int, std::string> run;
        {
            test_support::FileSizeLimit limit(1u << 20);
            ASSERT_TRUE(limit.active);
            run = run_launcher(at.frontend, at.dir.path, {"--mod-from-dump", test_support::utf8(src / "Big.nds")});
        }
        EXPECT_EQ(run.first, 1) << run.second;
        EXPECT_NE(run.second.find(line), std::string::npos) << run.second;
        EXPECT_EQ(at.in_mods(), std::vector<std::string>{});
    }
}

// A stop request that comes while the mod maker writes a file of 2 GiB ends it inside that file:
// a second name of the file, taken while the launcher stood still, shows how much of it was
// written in all (the pieces until the stop was seen, never the rest of the file).
TEST(ModVerbs, AStopSignalEndsTheModMakerInsideALargeFile) {
    Installation at;
    const fs::path src = at.dir.path / "sources";
    const uint32_t size = 1u << 31;
    dump_with_large_files(src / "Huge.nds", 1, size);
    std::string error;
    ASSERT_TRUE(kiln::pak_create(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds",
                                 test_support::utf8(at.dir.path / "tkvp.pak"), error, [](double) {}))
        << error;
    Child launcher({test_support::utf8(at.frontend), "--mod-from-dump", test_support::utf8(src / "Huge.nds")},
                   test_support::utf8(at.dir.path));
    ASSERT_TRUE(launcher.started);
    const fs::path work = at.mods / ".criando";
    auto written = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->file_size(ec) > 0) return it->path();
        return fs::path();
    };
    fs::path file;
    for (int i = 0; i < 90000 && file.empty() && process_runs(launcher.pid); ++i) {
        file = written();
        if (file.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(file.empty()) << "the launcher ended before it wrote the file";
    freeze(launcher.pid);
    const fs::path seen = at.dir.path / "seen.bin";
    fs::create_hard_link(file, seen);
    const uint64_t before = fs::file_size(seen);
    ::kill(launcher.pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(launcher.pid, SIGCONT);
    EXPECT_EQ(launcher.wait(), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    ::testing::Test::RecordProperty("stop_seconds", std::to_string(seconds));
    const uint64_t after = fs::file_size(seen);
    EXPECT_LE(after, size / 2) << before << " bytes before the stop, " << after << " after";
    EXPECT_LT(seconds, 30.0);  // only a bound for a stuck launcher: the bytes above are the verdict
    EXPECT_EQ(at.in_mods(), std::vector<std::string>{});
    const std::string log = lf(slurp(at.dir.path / "logs/launcher.log"));
    EXPECT_NE(log.find("error: stopped by SIGTERM: the mod was not created and its partial folder was removed\n"),
              std::string::npos)
        << log;
}
#else
// A console of its own around cmd.exe, as a player's: what is typed into it reaches the
// programs it runs as the system's console events (Ctrl+C).
struct TypedConsole {
    HPCON console = nullptr;
    HANDLE in_write = nullptr, out_read = nullptr;
    PROCESS_INFORMATION pi{};
    std::thread reader;
    bool started = false;

    explicit TypedConsole(const std::vector<std::string>& argv, const fs::path& cwd) {
        std::wstring line = L"cmd.exe /c start \"\" /wait";
        for (const std::string& arg : argv) line += L" \"" + test_support::path_from_utf8(arg).wstring() + L"\"";
        HANDLE in_read = nullptr, out_write = nullptr;
        if (!CreatePipe(&in_read, &in_write, nullptr, 0) || !CreatePipe(&out_read, &out_write, nullptr, 0)) return;
        const bool made = SUCCEEDED(CreatePseudoConsole(COORD{400, 50}, in_read, out_write, 0, &console));
        CloseHandle(in_read);
        CloseHandle(out_write);
        if (!made) return;
        // what the console shows is read and dropped, so that its programs never wait to write
        reader = std::thread([this] {
            char buffer[4096];
            DWORD n = 0;
            while (ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            }
        });
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> storage(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return;
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.lpAttributeList = attributes;
        const std::wstring dir = cwd.wstring();
        started = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                            nullptr, nullptr) &&
                  CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                 dir.c_str(), &si.StartupInfo, &pi);
        DeleteProcThreadAttributeList(attributes);
    }
    // Ctrl+C as the console sends it: to every program attached to it (this one, joining it
    // for the moment, ignores it).
    bool ctrl_c() {
        FreeConsole();
        if (!AttachConsole(pi.dwProcessId)) return false;
        SetConsoleCtrlHandler(nullptr, TRUE);
        const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(200);
        FreeConsole();
        SetConsoleCtrlHandler(nullptr, FALSE);  // the next programs this one starts would inherit it
        return sent;
    }
    bool running() { return started && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    int wait() {
        DWORD code = 1;
        if (started) {
            WaitForSingleObject(pi.hProcess, INFINITE);
            GetExitCodeProcess(pi.hProcess, &code);
        }
        return int(code);
    }
    ~TypedConsole() {
        if (started) {
            if (running()) TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        if (console) ClosePseudoConsole(console);
        if (reader.joinable()) reader.join();
        if (in_write) CloseHandle(in_write);
        if (out_read) CloseHandle(out_read);
    }
};

// The running program whose file is exe, opened to wait for its end; null when there is none.
HANDLE open_program(const fs::path& exe) {
    HANDLE found = nullptr;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t name[MAX_PATH];
        DWORD length = MAX_PATH;
        std::error_code ec;
        if (QueryFullProcessImageNameW(process, 0, name, &length) && fs::equivalent(fs::path(name), exe, ec))
            found = process;
        else
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// Ctrl+C in the console the verb was typed in, while it copies a large mod: the copy ends, what
// it copied is removed, nothing is installed, and the line says so, in the installation's
// language.
TEST(ModVerbs, CtrlCEndsTheCopyAndItsPartialFiles) {
    Installation at;
    const fs::path src = at.dir.path / "sources";
    sparse_zip(src / "Big.zip", 1u << 30);
    put(src / "Big" / "mod.ini", "[mod]\nname = Big\n");
    put(src / "Big" / "data.bin", "");
    fs::resize_file(src / "Big" / "data.bin", uint64_t(1) << 30);
    const struct {
        const char* source;
        const char* language;
        const char* line;
    } rows[] = {
        {"Big.zip", "en", "error: stopped by Ctrl+C: the mod was not installed and its partial copy was removed\n"},
        {"Big", "pt", "error: interrompido por Ctrl+C: o mod não foi instalado e a cópia parcial foi apagada\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " " + row.language);
        at.language(row.language);
        test_support::remove_tree(at.mods);
        test_support::remove_tree(at.dir.path / "logs");
        TypedConsole console({test_support::utf8(at.frontend), "--install-mod", test_support::utf8(src / row.source)},
                             at.dir.path);
        ASSERT_TRUE(console.started);
        bool seen = false;
        for (int i = 0; i < 90000 && !seen && console.running(); ++i) {
            seen = fs::exists(at.mods / ".copiando");
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        HANDLE launcher = seen ? open_program(at.frontend) : nullptr;
        // under way: a part copied, the rest to come (a gigabyte takes seconds under wine)
        const bool under_way = launcher && bytes_under(at.mods / ".copiando") < (uint64_t(1) << 30);
        ASSERT_TRUE(console.ctrl_c());
        DWORD code = 1;
        if (launcher) {
            WaitForSingleObject(launcher, INFINITE);
            GetExitCodeProcess(launcher, &code);
            CloseHandle(launcher);
        }
        console.wait();
        if (!under_way) {
            test_support::leave_out("the copy ended before Ctrl+C came");
            continue;
        }
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(at.in_mods(), std::vector<std::string>{}) << "nothing stays in mods/";
        const std::string log = lf(slurp(at.dir.path / "logs/launcher.log"));
        EXPECT_NE(log.find(row.line), std::string::npos) << log;
        EXPECT_EQ(log.find("Mod "), std::string::npos) << log;
    }
}
#endif

}  // namespace
