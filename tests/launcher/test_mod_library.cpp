// The mods folder model: names, the enabled list, reading mods, installing and superseding.

#include "kiln/config.h"
#include "mod_commands.h"
#include "mods_folder.h"

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

namespace {

using namespace mods_test;
namespace m = launcher::mods;

const std::string kOptions = R"({"settings": [{"id": "kits", "options": [{"id": "home"}, {"id": "away"}]}]})";

TEST(ModNames, FolderName) {
    std::string long_name = std::string(95, 'a') + "\xC3\xA9" + "bbb";  // é across bytes 96 and 97
    struct Case {
        std::string in, out;
    } cases[] = {
        {"12 - Kits: Home/Away", "Kits- Home-Away"},
        {"12-Kits", "12-Kits"},
        {"Kits 03", "Kits 03"},
        {" - x", " - x"},
        {"a\"b*c,d<e>f?g\\h|i", "a-b-c-d-e-f-g-h-i"},
        {"...", "mod"},
        {"", "mod"},
        {"Kits. . ", "Kits"},
        {".copiando", "copiando"},
        {"..hack", "hack"},
        {long_name, std::string(95, 'a')},
        {std::string(100, 'z'), std::string(96, 'z')},
        // Windows device names, with or without an extension, get a suffix before the dot
        {"CON", "CON-mod"},
        {"nul.pack", "nul-mod.pack"},
        {"Com1", "Com1-mod"},
        {"LPT9", "LPT9-mod"},
        {"aux .x", "aux -mod.x"},
        {"03 - PRN.", "PRN-mod"},
        {"console", "console"},
        {"COM0", "COM0"},
        {"LPT10", "LPT10"},
        {"COM\u00B9", "COM\u00B9-mod"},
        {"lpt\u00B2.x", "lpt\u00B2-mod.x"},
        {"Com\u00B3", "Com\u00B3-mod"},
        {"COM\u2074", "COM\u2074"},  // superscript four names no device
        {"CONIN$", "CONIN$-mod"},
        {"conout$.txt", "conout$-mod.txt"},
        {"CONIN", "CONIN"},
        // control characters would cut a line of mod.ini or drive a terminal
        {"Hack\nversion = 999\n[z]", "Hack-version = 999-[z]"},
        {"a\x1b[31mb\r\t", "a-[31mb--"},
        {std::string("n\0u\x7fl", 4), "n-u-"},
        // C1 (8-bit CSI), bidirectional controls and stray C1 bytes count as controls too;
        // letters whose UTF-8 holds the same bytes stay
        {"a\xC2\x9B" "31mb\xC2\x85" "c", "a-31mb-c"},
        {"Kit \xE2\x80\xAEgpj.exe", "Kit -gpj.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD|\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "---------"},
        {"x\x9B" "y", "x-y"},
        {"Do\xC4\x9F" "an \xC2\xA0\xE2\x80\xA9", "Do\xC4\x9F" "an \xC2\xA0\xE2\x80\xA9"},
        // the other bidirectional marks, and each byte that is no UTF-8, as well: the name stays
        // valid text on every system
        {"\xE2\x80\x8EKit\xE2\x80\x8F" "s\xD8\x9C", "-Kit-s-"},
        {"Kits\xFF\xED\xA0\x80", "Kits----"},
        {"a\xC0\xAF" "b\xF4\x90\x80\x80" "c\xE6\x97", "a--b----c--"},
        {"\xE6\x97\xA5\xE6\x9C", "\xE6\x97\xA5--"},
    };
    for (const Case& c : cases) EXPECT_EQ(m::folder_name(c.in), c.out) << c.in;
}

TEST(ModNames, NewerVersion) {
    struct Case {
        const char *a, *b;
        bool newer, older;  // newer_version(a, b), newer_version(b, a)
    } cases[] = {
        {"1.10", "1.9", true, false},
        {"1.0", "1", false, false},
        {"01", "1", false, false},
        {"", "0", false, false},
        {"2.0b", "2.0", true, false},
        {"1.2.1", "1.2", true, false},
        {"2", "10", false, true},
        // 19 digits compare as text, so the shorter one sorts first
        {"1000000000000000000", "999", false, true},
        {"beta", "alpha", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m::newer_version(c.a, c.b), c.newer) << c.a << " vs " << c.b;
        EXPECT_EQ(m::newer_version(c.b, c.a), c.older) << c.b << " vs " << c.a;
    }
}

TEST(ModNames, IsZipName) {
    for (const char* yes : {"a.zip", "Kits Pack.ZIP", "x.tar.Zip", "dir/b.zip"}) EXPECT_TRUE(m::is_zip_name(yes)) << yes;
    for (const char* no : {".zip", "zip", "a.zip.txt", "a.zipx", "dir/.zip"}) EXPECT_FALSE(m::is_zip_name(no)) << no;
}

TEST_F(ModsFolder, ListsOnlyModsInByteOrder) {
    EXPECT_TRUE(m::mod_names().empty());  // no mods/ at all
    fs::create_directories(mods() / "C");
    fs::create_directories(mods() / "B");
    fs::create_directories(mods() / ".hidden");
    fs::create_directories(mods() / ".copiando");
    put(mods() / "a.ZIP", "zip");
    put(mods() / "notes.txt", "text");
    put(mods() / "B/inner.zip", "deeper");
    fs::create_directories(outside / "linked");
    ASSERT_TRUE(test_support::make_symlink(outside / "linked", mods() / "L", true));
    std::vector<std::string> names = m::mod_names();
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "L", "a.ZIP"}));
    EXPECT_EQ(m::listing(names), "B\nC\nL\na.ZIP\n");
}

TEST_F(ModsFolder, EnabledListParsesAndSaves) {
    launcher::settings_set("mods", "enabled", " a ,, b,a,\tc");
    EXPECT_EQ(m::enabled_list(), (std::vector<std::string>{"a", "b", "c"}));

    m::g_mods.clear();
    for (const char* file : {"c", "b", "a"}) {
        m::ModEntry entry;
        entry.file = file;
        entry.enabled = std::string(file) != "b";
        m::g_mods.push_back(entry);
    }
    m::save_enabled();
    kiln::Config on_disk;
    ASSERT_TRUE(kiln::ini_load(base() + "tkvp.ini", on_disk));
    EXPECT_EQ(on_disk.get("mods", "enabled"), "c, a");

    for (m::ModEntry& entry : m::g_mods) entry.enabled = false;
    m::save_enabled();
    EXPECT_TRUE(m::enabled_list().empty());
    m::g_mods.clear();
}

TEST_F(ModsFolder, ReadsFolderAndZipMods) {
    make_mod(mods() / "Kits", "name = Team Kits\nversion = 1.2\nauthor = Ana\ndescription = New kits\n"
                              "type = translation\nlanguage = pt\n[other]\nname = ignored\n",
             kOptions);
    // a .zip by Python's zipfile, its members in upper case: they are still found
    put(outside / "z/MOD.INI", "[mod]\nname = Zipped\nversion = 3\n");
    put(outside / "z/SETTINGS.JSON", kOptions);
    test_support::RunResult made = host_run({"python3", "-c",
                                     "import zipfile,sys\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                     "    z.write(sys.argv[2], 'MOD.INI'); z.write(sys.argv[3], 'SETTINGS.JSON')\n",
                                     hp(mods() / "Pack.Zip"), hp(outside / "z/MOD.INI"),
                                     hp(outside / "z/SETTINGS.JSON")});
    ASSERT_EQ(made.code, 0) << made.out;
    fs::create_directories(mods() / "Bare");
    put(mods() / "broken.zip", "not a zip at all");

    ASSERT_EQ(m::mod_names(), (std::vector<std::string>{"Bare", "Kits", "Pack.Zip", "broken.zip"}));
    m::ModEntry kits = m::read_mod("Kits");
    EXPECT_EQ(kits.name, "Team Kits");
    EXPECT_EQ(kits.version, "1.2");
    EXPECT_EQ(kits.author, "Ana");
    EXPECT_EQ(kits.description, "New kits");
    EXPECT_EQ(kits.type, "translation");
    EXPECT_EQ(kits.language, "pt");
    EXPECT_FALSE(kits.is_zip);
    ASSERT_EQ(kits.settings.size(), 1u);
    EXPECT_EQ(kits.settings[0].id, "kits");

    m::ModEntry pack = m::read_mod("Pack.Zip");
    EXPECT_TRUE(pack.is_zip);
    EXPECT_EQ(pack.name, "Zipped");
    EXPECT_EQ(pack.version, "3");
    EXPECT_EQ(pack.settings.size(), 1u);

    for (const char* file : {"Bare", "broken.zip", "missing"}) {
        m::ModEntry entry = m::read_mod(file);
        EXPECT_EQ(entry.name, file);
        EXPECT_EQ(entry.version, "");
        EXPECT_TRUE(entry.settings.empty());
    }
}

TEST_F(ModsFolder, InstallsZipAndFolderCopies) {
    make_mod(outside / "src", "name = Kits\nversion = 1.0\n");
    zip_folder(outside / "src", outside / "Kits Pack.ZIP");
    launcher::settings_set("mods", "enabled", "Other");

    kiln::set_language(kiln::Language::pt);
    m::install((outside / "Kits Pack.ZIP").string());
    EXPECT_EQ(status(), "Mod adicionado: Kits Pack.zip (copiado para a pasta mods; o original não foi alterado). "
                        "Ligue-o na lista.");
    kiln::set_language(kiln::Language::en);
    EXPECT_FALSE(status_error());
    EXPECT_EQ(slurp(mods() / "Kits Pack.zip"), slurp(outside / "Kits Pack.ZIP"));
    EXPECT_TRUE(fs::exists(outside / "Kits Pack.ZIP"));
    EXPECT_EQ(m::mod_names(), std::vector<std::string>{"Kits Pack.zip"});
    EXPECT_EQ(launcher::settings().get("mods", "enabled"), "Other");  // never enabled by an install

    // the installed copy itself
    m::install((mods() / "Kits Pack.zip").string());
    EXPECT_EQ(status(), "Kits Pack.zip is already in the mods folder.");
    EXPECT_FALSE(status_error());

    // a folder, twice: the second install replaces the first copy
    make_mod(outside / "03 - Team Kits", "name = Team\nversion = 1.0\n");
    m::install((outside / "03 - Team Kits").string() + "/");
    EXPECT_EQ(status(), "Mod added: Team Kits (copied to the mods folder; the original was not changed). Turn it on in the list.");
    put(outside / "03 - Team Kits/files/text/en.bin", "second");
    m::install((outside / "03 - Team Kits").string());
    EXPECT_EQ(status(), "Mod updated: Team Kits (version 1.0). The original was not changed.");
    EXPECT_EQ(slurp(mods() / "Team Kits/files/text/en.bin"), "second");
    // a hidden source name would stay out of every list
    make_mod(outside / ".copiando", "name = Dots\n");
    m::install((outside / ".copiando").string());
    EXPECT_EQ(status(), "Mod added: copiando (copied to the mods folder; the original was not changed). Turn it on in the list.");
    EXPECT_EQ(m::mod_names(), (std::vector<std::string>{"Kits Pack.zip", "Team Kits", "copiando"}));
    EXPECT_FALSE(fs::exists(mods() / ".copiando"));
    EXPECT_TRUE(take_replaced().empty());
}

// A source that already lies in mods/ is never taken for an older copy of itself, and a folder
// that holds mods/ is refused before anything is read or copied.
TEST_F(ModsFolder, SourcesInsideOrAroundTheModsFolder) {
    make_mod(mods() / "03 - Kits", "name = Kits\nversion = 1\n");
    m::install((mods() / "03 - Kits").string());
    EXPECT_EQ(status(), "03 - Kits is already in the mods folder.");
    EXPECT_FALSE(status_error());
    EXPECT_EQ(m::mod_names(), std::vector<std::string>{"03 - Kits"});
    EXPECT_TRUE(take_replaced().empty());
    put(mods() / "Loose.ZIP", "PK");
    m::install((mods() / "Loose.ZIP").string());
    EXPECT_EQ(status(), "Loose.ZIP is already in the mods folder.");

    // a mod inside another installed mod of the same name leaves its holder alone
    make_mod(mods() / "Pack", "name = Pack\nversion = 1\n");
    make_mod(mods() / "Pack/Inner", "name = Pack\nversion = 1\n");
    m::install((mods() / "Pack/Inner").string());
    EXPECT_EQ(status(), "Mod added: Inner (copied to the mods folder; the original was not changed). Turn it on in the list.");
    EXPECT_TRUE(take_replaced().empty());
    EXPECT_TRUE(fs::exists(mods() / "Pack/Inner/mod.ini"));

    const std::vector<std::string> before = m::mod_names();
    for (const std::string& around : {base(), (mods()).string(), (mods() / ".." / "mods" / "").string()}) {
        for (auto lang : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(lang);
            m::install(around);
            EXPECT_TRUE(status_error()) << around;
            EXPECT_NE(status().find(lang == kiln::Language::en ? " holds the mods folder itself: choose the mod's own folder."
                                                               : " contém a própria pasta mods: escolha a pasta do mod."),
                      std::string::npos)
                << status();
        }
    }
    kiln::set_language(kiln::Language::en);
    EXPECT_EQ(m::mod_names(), before);
    EXPECT_FALSE(fs::exists(mods() / ".copiando"));
}

// The installed copy holds what the mod reader lists: links only when they lead to a file inside
// the mod's own folder, never a file or folder from elsewhere.
TEST_F(ModsFolder, FolderInstallsCopyNoLinkThatLeadsOutside) {
    make_mod(outside / "Linked", "name = Linked\n");
    put(outside / "secret.txt", "not part of the mod");
    fs::create_directories(outside / "elsewhere");
    put(outside / "elsewhere/deep.bin", "also not");
    const struct {
        fs::path target;
        const char* link;
        bool folder;
    } links[] = {{outside / "secret.txt", "leak.bin", false},
                 {"../../secret.txt", "relative-leak.bin", false},
                 {outside / "elsewhere", "up", true},
                 {outside / "Linked/files/text/en.bin", "alias.bin", false},
                 {outside / "missing", "broken.bin", false}};
    for (const auto& l : links)
        ASSERT_TRUE(test_support::make_symlink(l.target, outside / "Linked/files" / l.link, l.folder)) << l.link;
    m::install((outside / "Linked").string());
    ASSERT_FALSE(status_error()) << status();
    // wine does not show a host's link that leads nowhere; where a link is seen, it is named
    const bool broken_seen = fs::exists(fs::symlink_status(outside / "Linked/files/broken.bin"));
    EXPECT_EQ(status(), std::string("Mod added: Linked (copied to the mods folder; the original was not changed). Turn "
                                    "it on in the list. Links left out: ") +
                            (broken_seen ? "files/broken.bin, " : "") + "files/leak.bin, files/relative-leak.bin, files/up.");
    const fs::path copy = mods() / "Linked";
    for (const char* gone : {"files/leak.bin", "files/relative-leak.bin", "files/up", "files/broken.bin"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / gone))) << gone;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy / "files/alias.bin")));
    EXPECT_EQ(slurp(copy / "files/alias.bin"), "data of Linked");
    EXPECT_EQ(slurp(copy / "files/text/en.bin"), "data of Linked");
    EXPECT_TRUE(fs::exists(copy / "mod.ini"));
}

// Names a mod yields never reach outside the working copy, and a .zip whose members are links
// is refused: their content would be the link's target text. The cases came from fuzzing.
TEST_F(ModsFolder, HostileMemberNamesAndLinksAreRefused) {
    struct Case {
        std::string file;
        std::string status;
    };
    std::vector<Case> cases;
#ifndef _WIN32
    // a legal POSIX file name that the mod reader once turned into ../../escaped.txt
    make_mod(outside / "Kits", "name = Kits\n");
    put(outside / "Kits/..\\..\\escaped.txt", "out");
    cases.push_back({"Kits", "Kits: the mod holds a file name that cannot be used (..\\..\\escaped.txt)"});
#else
    test_support::leave_out("a Windows file name cannot hold a backslash");
#endif
    const char* kLinks = "import zipfile,sys\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    z.writestr('mod.ini', '[mod]\\nname = L\\n')\n"
                         "    for name, target in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                         "        i = zipfile.ZipInfo(name); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                         "        z.writestr(i, target)\n";
    const struct {
        const char* zip;
        std::vector<std::string> members;
        const char* status;
    } zips[] = {
        {"passwd.zip", {"files/passwd", "/etc/passwd"}, "passwd.zip: the .zip holds a symbolic link (files/passwd)"},
        {"host.zip", {"files/host", "../../etc/hostname"}, "host.zip: the .zip holds a symbolic link (files/host)"},
    };
    for (const auto& z : zips) {
        std::vector<std::string> argv = {"python3", "-c", kLinks, hp(outside / z.zip)};
        argv.insert(argv.end(), z.members.begin(), z.members.end());
        test_support::RunResult made = host_run(argv);
        ASSERT_EQ(made.code, 0) << made.out;
        cases.push_back({z.zip, z.status});
    }
    for (const Case& c : cases) {
        m::install((outside / c.file).string());
        EXPECT_TRUE(status_error()) << c.file;
        EXPECT_EQ(status(), c.status);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(base()) / "escaped.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mods() / "escaped.txt")));
    EXPECT_FALSE(fs::exists(mods() / ".copiando"));
    EXPECT_TRUE(m::mod_names().empty());
}

// Mod names compare as the file system compares them: on Windows "KITS" is the folder "Kits".
TEST_F(ModsFolder, ReinstallFromAnotherLetterCaseKeepsTheEnabledMod) {
    make_mod(outside / "first/Kits", "name = Kits\nversion = 1\n");
    m::install((outside / "first/Kits").string());
    ASSERT_FALSE(status_error()) << status();
    launcher::settings_set("mods", "enabled", "Kits");
    make_mod(outside / "second/KITS", "name = Kits\nversion = 2\n");
    put(outside / "second/KITS/files/new.bin", "second");
    ASSERT_EQ(launcher::mods_cli("--install-mod", (outside / "second/KITS").string()), 0) << status();
    // the enabled list names the installed copy exactly, whatever the platform made of the name
    const std::vector<std::string> names = m::mod_names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(m::enabled_list(), names);
    EXPECT_EQ(slurp(mods() / names[0] / "files/new.bin"), "second");
    EXPECT_EQ(m::read_mod(names[0]).version, "2");

    // A source inside mods/ spelt in other letters is still inside: its holder is no older copy.
#ifdef _WIN32
    const std::string spelt = "MODS";
#else
    const std::string spelt = "mods";
#endif
    make_mod(mods() / "Pack", "name = Pack\nversion = 1\n");
    make_mod(mods() / "Pack/Inner", "name = Pack\nversion = 1\n");
    m::install(base() + spelt + "/Pack/Inner");
    EXPECT_FALSE(status_error()) << status();
    EXPECT_TRUE(take_replaced().empty());
    EXPECT_TRUE(fs::exists(mods() / "Pack/Inner/mod.ini"));
}

TEST_F(ModsFolder, NewerCopySupersedesOlderOnes) {
    make_mod(mods() / "A", "name = Kits\nversion = 1.0\n");
    make_mod(mods() / "Z", "name = Kits\nversion = 2.0\n");
    launcher::settings_set("mods", "enabled", "X, A");

    // B at 1.1 supersedes A (older) but not Z (newer)
    make_mod(outside / "B", "name = Kits\nversion = 1.1\n");
    m::install((outside / "B").string());
    EXPECT_EQ(status(), "Mod updated: B (version 1.1); A was deleted from the mods folder and the new one takes its "
                        "place. The original was not changed.");
    auto pairs = take_replaced();
    ASSERT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"A", "B"}}));
    EXPECT_TRUE(fs::exists(mods() / "A"));  // until update_enabled runs

    // B takes A's place, then moves on to the newest copy that is not enabled yet
    EXPECT_EQ(m::update_enabled(m::enabled_list(), pairs), (std::vector<std::string>{"X", "Z"}));
    EXPECT_FALSE(fs::exists(mods() / "A"));
    EXPECT_EQ(m::mod_names(), (std::vector<std::string>{"B", "Z"}));

    // a copy older than every installed one is simply added
    make_mod(outside / "C", "name = Kits\nversion = 1.0\n");
    m::install((outside / "C").string());
    EXPECT_EQ(status(), "Mod added: C (copied to the mods folder; the original was not changed). Turn it on in the list.");
    EXPECT_TRUE(take_replaced().empty());
}

TEST_F(ModsFolder, UpdateEnabledKeepsPlacesAndUnknownItems) {
    make_mod(mods() / "K1", "name = Kits\nversion = 1.0\n");
    make_mod(mods() / "K2", "name = Kits\nversion = 2.0\n");
    make_mod(mods() / "K3", "name = Kits\nversion = 3.0\n");
    make_mod(mods() / "Old", "name = Balls\nversion = 1\n");
    make_mod(mods() / "New", "name = Balls\nversion = 1\n");
    // Old and New both enabled: Old just leaves; K1 moves to K2 because K3 is already enabled
    std::vector<std::string> list = m::update_enabled({"gone.zip", "K1", "Old", "New", "K3"}, {{"Old", "New"}});
    EXPECT_EQ(list, (std::vector<std::string>{"gone.zip", "K2", "New", "K3"}));
    EXPECT_FALSE(fs::exists(mods() / "Old"));
    // a superseded copy that was not enabled is deleted too
    make_mod(mods() / "Old", "name = Balls\nversion = 0\n");
    EXPECT_EQ(m::update_enabled({"K3"}, {{"Old", "New"}}), std::vector<std::string>{"K3"});
    EXPECT_FALSE(fs::exists(mods() / "Old"));
}

TEST_F(ModsFolder, RefusedInstallsLeaveTheFolderAlone) {
    put(outside / "notes.txt", "text");
    fs::create_directories(outside / "NoIni/files");
    put(outside / "broken.zip", "not a zip");
    make_mod(outside / "src", "name = Kits\n");
    fs::remove(outside / "src/mod.ini");
    zip_folder(outside / "src", outside / "empty.zip");
    struct Case {
        std::string path;
        std::string en, pt;  // pt "" for a check of the English prefix only
    } cases[] = {
        {(outside / "notes.txt").string(), "A mod is a folder or a .zip.", "Um mod é uma pasta ou um .zip."},
        {(outside / "missing").string(), "A mod is a folder or a .zip.", "Um mod é uma pasta ou um .zip."},
        {(outside / "NoIni").string(), "NoIni is not a mod: it has no mod.ini (see docs/modding/MODS.md).",
         "NoIni não é um mod: falta o mod.ini (veja docs/modding/MODS.pt-BR.md)."},
        {(outside / "empty.zip").string(), "empty.zip is not a mod: it has no mod.ini (see docs/modding/MODS.md).",
         "empty.zip não é um mod: falta o mod.ini (veja docs/modding/MODS.pt-BR.md)."},
        {(outside / "broken.zip").string(), "broken.zip: ", ""},
    };
    for (const Case& c : cases) {
        for (auto lang : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(lang);
            m::install(c.path);
            EXPECT_TRUE(status_error()) << c.path;
            if (c.pt.empty())
                EXPECT_EQ(status().rfind(c.en, 0), 0u) << status();
            else
                EXPECT_EQ(status(), lang == kiln::Language::en ? c.en : c.pt);
        }
    }
    kiln::set_language(kiln::Language::en);
    EXPECT_FALSE(fs::exists(mods()));
}

TEST_F(ModsFolder, FailedCopyKeepsTheEarlierCopy) {
    make_mod(outside / "Kits", "name = Kits\nversion = 1\n");
    m::install((outside / "Kits").string());
    ASSERT_FALSE(status_error()) << status();

    // the new version holds a file larger than the process may write
    std::string noise(64 * 1024, 0);
    uint32_t x = 7;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    put(outside / "Kits/files/big.bin", noise);
    {
        test_support::FileSizeLimit limit(16 * 1024);
        if (!limit.active) GTEST_SKIP() << "no file size limit on this platform";
        m::install((outside / "Kits").string());
    }

    EXPECT_TRUE(status_error());
    EXPECT_EQ(status().rfind("Could not copy the mod to the mods folder: ", 0), 0u) << status();
    EXPECT_GT(status().size(), std::string("Could not copy the mod to the mods folder: ").size());
    EXPECT_FALSE(fs::exists(mods() / ".copiando"));
    EXPECT_TRUE(fs::exists(mods() / "Kits/mod.ini"));
    EXPECT_FALSE(fs::exists(mods() / "Kits/files/big.bin"));

    // mods/ cannot be made: a file stands where the folder should be
    fs::remove_all(mods());
    put(mods(), "a file");
    m::install((outside / "Kits").string());
    EXPECT_TRUE(status_error());
    EXPECT_EQ(status().rfind("Could not copy the mod to the mods folder: ", 0), 0u) << status();
    fs::remove(mods());
}

#if !defined(_WIN32)
char g_cut_path[4096];

// The copy reaches the file size limit, and the kernel's signal for it cuts the .zip short: the
// source changed under the copy, which the message says before the failed write.
void cut_source(int) { (void)::truncate(g_cut_path, 1000); }
#endif

TEST_F(ModsFolder, AZipCutWhileItIsCopiedIsReportedAsChanged) {
    if (!test_support::have_file_size_limit()) GTEST_SKIP() << "no file size limit on this platform";
#if !defined(_WIN32)
    std::string noise(256 * 1024, 0);
    uint32_t x = 11;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    const fs::path zip = outside / "Big Kits ção.zip";
    std::snprintf(g_cut_path, sizeof g_cut_path, "%s", zip.c_str());
    for (auto lang : {kiln::Language::en, kiln::Language::pt}) {
        make_mod(outside / "src", "name = Big Kits\n");
        put(outside / "src/files/big.bin", noise);
        fs::remove(zip);
        zip_folder(outside / "src", zip);
        kiln::set_language(lang);
        {
            test_support::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.active);
            struct sigaction cut {}, before {};
            cut.sa_handler = cut_source;
            sigemptyset(&cut.sa_mask);
            ::sigaction(SIGXFSZ, &cut, &before);
            m::install(zip.string());
            ::sigaction(SIGXFSZ, &before, nullptr);
        }
        ASSERT_EQ(fs::file_size(zip), 1000u);  // the cut happened during the copy
        EXPECT_TRUE(status_error());
        EXPECT_EQ(status(), lang == kiln::Language::en ? "Big Kits ção.zip changed while it was read."
                                                       : "Big Kits ção.zip mudou enquanto era lido.");
        EXPECT_FALSE(fs::exists(mods() / ".copiando"));
        EXPECT_FALSE(fs::exists(mods() / "Big Kits ção.zip"));
    }
    kiln::set_language(kiln::Language::en);
#endif
}

}  // namespace
