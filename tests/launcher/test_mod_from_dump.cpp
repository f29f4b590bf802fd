// Mods made from modified dumps: cartridges from tools/make_cartridge.py, the reference a real
// tkvp.pak packed from the retail test cartridge.
#include <algorithm>

#include "copy_over.h"
#include "kiln/dump.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "mods_folder.h"

namespace {

using namespace mods_test;
namespace m = launcher::mods;

// The retail cartridge, used both as the source of the reference package and, copied byte for
// byte, as a dump that changes nothing.
const std::string kRetail = std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds";

// Each test starts with a tkvp.pak in base(), packed from the retail cartridge, as the reference
// that dumps are compared against.
class ModFromDump : public ModsFolder {
protected:
    void SetUp() override {
        ModsFolder::SetUp();
        std::string error;
        // The progress callback is ignored, and ASSERT_TRUE in SetUp stops the test before its
        // body if packing fails.
        ASSERT_TRUE(kiln::pak_create(kRetail, base() + "tkvp.pak", error, [](double) {})) << error;
    }

    // A cartridge made from the retail description after the Python statements in edit
    // (which change the description d).
    fs::path cartridge(const std::string& name, const std::string& edit) {
        // The image is named exactly `name`, so that name becomes the mod's. "Kits 03.nds" gives
        // the mod "Kits 03", and "03 - Overlays.nds" loses its leading number and dash to give
        // "Overlays".
        fs::path json = outside / (name + ".json"), nds = outside / name;
        // The script loads retail.json into d, runs the edit between two line feeds so it may hold
        // several statements, then writes d to the json path.
        test_support::RunResult r = host_run({"python3", "-c",
                                         "import json, sys\n"
                                         "d = json.load(open(sys.argv[1]))\n" +
                                             edit +
                                             "\njson.dump(d, open(sys.argv[2], 'w'))\n",
                                         std::string(VK3_SOURCE_DIR) + "/tests/data/cartridges/retail.json", hp(json)});
        // EXPECT rather than ASSERT: a failed step is reported, but the path is still returned and
        // the later checks on it fail instead.
        EXPECT_EQ(r.code, 0) << r.out;
        r = host_run({"python3", std::string(VK3_SOURCE_DIR) + "/tools/make_cartridge.py", hp(json), hp(nds)});
        EXPECT_EQ(r.code, 0) << r.out;
        return nds;
    }

    // Every entry under a folder, relative, sorted.
    static std::vector<std::string> tree(const fs::path& dir) {
        std::vector<std::string> out;
        // Folders are skipped so only files are listed, and generic_string gives forward slashes
        // on every platform to match the expected lists.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (!entry.is_directory()) out.push_back(entry.path().lexically_relative(dir).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Opens the image and returns the bytes of its overlay at `index` in the order
// kiln::nitro_overlays lists them; at() throws if there is no such overlay.
std::vector<uint8_t> overlay_image(const fs::path& image, size_t index) {
    kiln::RomImage rom;
    EXPECT_TRUE(rom.open(image.string()));
    return kiln::nitro_overlay_image(rom, kiln::nitro_overlays(rom).at(index));
}

TEST_F(ModFromDump, ChangedFileBecomesAModAndARerunReplacesIt) {
    // Changing the seed of files[4] changes only the content of files/text/en.bin, so exactly one
    // file differs.
    fs::path dump = cartridge("Kits 03.nds", "d['files'][4]['random']['seed'] = 201");
    m::mod_from_dump(dump.string());
    ASSERT_FALSE(status_error()) << status();
    EXPECT_EQ(status(), "Mod created: Kits 03 (1 file, 0 overlays). Turn it on in the list.");
    fs::path mod = mods() / "Kits 03";
    EXPECT_EQ(tree(mod), (std::vector<std::string>{"files/text/en.bin", "mod.ini"}));
    EXPECT_EQ(slurp(mod / "mod.ini"), "; Made by the launcher from Kits 03.nds.\n[mod]\nname = Kits 03\nversion = 1.0\n"
                                      "author =\ndescription = 1 file and 0 overlays of the modified dump\ngame = TKVP\n");
    // The mod's en.bin must equal the 0x123 (291) bytes that start at offset 0xB000 of the dump.
    EXPECT_EQ(slurp(mod / "files/text/en.bin"), slurp(dump).substr(0xB000, 0x123));
    m::ModEntry entry = m::read_mod("Kits 03");
    EXPECT_EQ(entry.name, "Kits 03");
    EXPECT_EQ(entry.version, "1.0");

    // the same name again, in Portuguese, with another change: the folder is replaced
    dump = cartridge("Kits 03.nds", "d['files'][6]['hex'] = '01020305'");
    // The language is set back to English at once so the status and later tests read in English
    // again.
    kiln::set_language(kiln::Language::pt);
    m::mod_from_dump(dump.string());
    kiln::set_language(kiln::Language::en);
    EXPECT_EQ(status(), "Mod criado: Kits 03 (1 arquivo, 0 overlays). Ligue-o na lista.");
    EXPECT_EQ(tree(mod), (std::vector<std::string>{"files/data/four.bin", "mod.ini"}));
    EXPECT_EQ(slurp(mod / "files/data/four.bin"), std::string("\x01\x02\x03\x05", 4));
    // 48 bytes cover the Portuguese comment line, its line feed and the '[' that opens the next
    // line.
    EXPECT_EQ(slurp(mod / "mod.ini").substr(0, 48), "; Feito pelo launcher a partir de Kits 03.nds.\n[");
    EXPECT_NE(slurp(mod / "mod.ini").find("description = 1 arquivo e 0 overlays do dump modificado\n"), std::string::npos);
    EXPECT_EQ(m::mod_names(), std::vector<std::string>{"Kits 03"});
    // The ".criando" working folder must be gone once the mod is in place.
    EXPECT_FALSE(fs::exists(mods() / ".criando"));
}

TEST_F(ModFromDump, ChangedOverlaysAreWrittenDecompressedAndPadded) {
    // overlay 0 shorter by 100 bytes and different; overlay 1 (compressed) different
    fs::path dump = cartridge("03 - Overlays.nds",
                              "d['arm9_overlays'][0]['random'] = {'seed': 93, 'size': 924}\n"
                              "d['arm9_overlays'][1]['parts'][0]['random']['seed'] = 94");
    m::mod_from_dump(dump.string());
    ASSERT_FALSE(status_error()) << status();
    EXPECT_EQ(status(), "Mod created: Overlays (0 files, 2 overlays). Turn it on in the list.");
    fs::path mod = mods() / "Overlays";
    EXPECT_EQ(tree(mod), (std::vector<std::string>{"mod.ini", "overlays/ov000.bin", "overlays/ov001.bin"}));

    // The reference overlay is read from the package and the changed one from the dump, each
    // through kiln.
    std::vector<uint8_t> original = overlay_image(base() + "tkvp.pak", 0), changed = overlay_image(dump, 0);
    ASSERT_EQ(original.size(), 1024u);
    ASSERT_EQ(changed.size(), 924u);
    // The mod's overlay keeps the original length. The 924 changed bytes are followed by original
    // bytes 924 to 1023, which gives 924 + 100 = 1024.
    changed.insert(changed.end(), original.begin() + 924, original.end());
    EXPECT_EQ(slurp(mod / "overlays/ov000.bin"), std::string(changed.begin(), changed.end()));
    std::vector<uint8_t> second = overlay_image(dump, 1);
    // Overlay 1 is compressed in the cartridge, yet the mod file must equal its 4096-byte image.
    EXPECT_EQ(second.size(), 4096u);
    EXPECT_EQ(slurp(mod / "overlays/ov001.bin"), std::string(second.begin(), second.end()));
}

TEST_F(ModFromDump, RefusedDumpsLeaveModsUntouched) {
    fs::path copy = outside / "Same.nds";
    // A byte-identical copy must be refused as changing nothing.
    fs::copy_file(kRetail, copy);
    struct Case {
        std::string dump;
        std::string en, pt;
    } cases[] = {
        {copy.string(), "That dump does not change any of the game's files.", "Esse dump não muda nenhum arquivo do jogo."},
        {cartridge("other.nds", "d['game_code'] = 'TKVQ'\nd['arm9']['words']['base'] = 1").string(),
         "That dump is of another game (the code is not TKVP).", "Esse dump é de outro jogo (o código não é TKVP)."},
        {cartridge("arm9.nds", "d['arm9']['words']['base'] = 1\nd['files'][4]['random']['seed'] = 201").string(),
         "That dump's main code (ARM9) differs from the original; mods can only change data.",
         "O código principal (ARM9) desse dump é diferente do original; mods só podem mudar dados."},
        {cartridge("arm9size.nds", "d['arm9']['words']['count'] = 513").string(),
         "That dump's main code (ARM9) differs from the original; mods can only change data.",
         "O código principal (ARM9) desse dump é diferente do original; mods só podem mudar dados."},
        {base() + "tkvp.pak", "Could not read " + base() + "tkvp.pak.", "Não foi possível ler " + base() + "tkvp.pak."},
        {(outside / "missing.nds").string(), "Could not read " + (outside / "missing.nds").string() + ".",
         "Não foi possível ler " + (outside / "missing.nds").string() + "."},
    };
    // Each refusal is checked in both languages, and none of them may create a mod.
    for (const Case& c : cases) {
        for (auto lang : {kiln::Language::en, kiln::Language::pt}) {
            kiln::set_language(lang);
            m::mod_from_dump(c.dump);
            EXPECT_TRUE(status_error()) << c.dump;
            EXPECT_EQ(status(), lang == kiln::Language::en ? c.en : c.pt);
        }
    }
    kiln::set_language(kiln::Language::en);
    // mods/ may be absent or empty, but it must hold nothing.
    EXPECT_TRUE(!fs::exists(mods()) || fs::is_empty(mods()));

    // a package cut short is there but does not open: damaged, not missing
    const std::string pak = slurp(base() + "tkvp.pak");
    // Half of the package is kept, so the file exists but cannot be opened.
    put(base() + "tkvp.pak", pak.substr(0, pak.size() / 2));
    for (auto lang : {kiln::Language::en, kiln::Language::pt}) {
        kiln::set_language(lang);
        // This dump is of another game, yet the damaged package is what gets reported.
        m::mod_from_dump(cases[1].dump);
        EXPECT_TRUE(status_error());
        EXPECT_EQ(status(), lang == kiln::Language::en
                                ? "tkvp.pak is damaged: drop the dump on the launcher's window again to make it anew."
                                : "O tkvp.pak está danificado: arraste o dump para a janela do launcher de novo para "
                                  "refazê-lo.");
    }
    kiln::set_language(kiln::Language::en);

    // With no package at all, the message changes from damaged to missing.
    fs::remove(base() + "tkvp.pak");
    m::mod_from_dump(cases[1].dump);
    EXPECT_TRUE(status_error());
    EXPECT_EQ(status(), "tkvp.pak is missing: prepare the game first (home screen).");
}

TEST_F(ModFromDump, SkippedOverlayAndHostileNames) {
    // the reference may be any image that opens: here a raw dump with an overlay 129 and a file
    // whose name climbs out of the mod folder
    const std::string extra =
        "d['arm9_overlays'][2]['id'] = 129\n"
        "d['files'].append({'path': '../../../evil.bin', 'offset': '0x158001', 'hex': '01'})\n";
    // The reference becomes a raw cartridge built with the same extra entries, so only the dumps'
    // own edits differ from it.
    copy_over(cartridge("reference.nds", extra), base() + "tkvp.pak");

    // The only change is in overlay 129, which is not counted, so the dump is refused as changing
    // nothing.
    m::mod_from_dump(cartridge("ov129.nds", extra + "d['arm9_overlays'][2]['random']['seed'] = 95").string());
    EXPECT_TRUE(status_error());
    EXPECT_EQ(status(), "That dump does not change any of the game's files.");
    EXPECT_FALSE(fs::exists(mods() / ".criando"));

    // The file named "../../../evil.bin" changes along with en.bin, yet only en.bin is counted and
    // written.
    m::mod_from_dump(cartridge("evil.nds", extra + "d['files'][-1]['hex'] = '02'\nd['files'][4]['random']['seed'] = 201")
                         .string());
    EXPECT_EQ(status(), "Mod created: evil (1 file, 0 overlays). Turn it on in the list.");
    EXPECT_EQ(tree(mods()), (std::vector<std::string>{"evil/files/text/en.bin", "evil/mod.ini"}));
    // Nothing may be written outside the mods folder by a climbing path.
    EXPECT_FALSE(fs::exists(base() + "evil.bin"));
}

// Line feeds in the dump's name would put lines of their own into mod.ini (a version, a
// section): the comment and the name stay one line each.
TEST_F(ModFromDump, LineBreaksOfTheDumpsNameStayOnItsLine) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test body, so the POSIX-only steps below never run on Windows.
    GTEST_SKIP() << "a Windows file name cannot hold line feeds";
#endif
    m::mod_from_dump(cartridge("Hack\nversion = 999\n[z].nds", "d['files'][4]['random']['seed'] = 201").string());
    // Each line feed becomes '-' in the mod's folder name, while the ini comment at 187 shows them
    // as spaces.
    EXPECT_EQ(status(), "Mod created: Hack-version = 999-[z] (1 file, 0 overlays). Turn it on in the list.");
    EXPECT_EQ(slurp(mods() / "Hack-version = 999-[z]" / "mod.ini"),
              "; Made by the launcher from Hack version = 999 [z].nds.\n[mod]\nname = Hack-version = 999-[z]\n"
              "version = 1.0\nauthor =\ndescription = 1 file and 0 overlays of the modified dump\ngame = TKVP\n");
    EXPECT_EQ(m::read_mod("Hack-version = 999-[z]").version, "1.0");
}

TEST_F(ModFromDump, WriteFailureIsReported) {
    fs::path dump = cartridge("Kits.nds", "d['files'][4]['random']['seed'] = 201");
    // A plain file at the mods path keeps the folder from being made, so the write fails.
    put(mods(), "a file where the folder should be");
    m::mod_from_dump(dump.string());
    EXPECT_TRUE(status_error());
    // the system's reason follows
    const std::string said = "Could not write to the mods/ folder: ";
    // rfind(said, 0) == 0 checks that the status starts with the prefix, and the next check makes
    // sure a system reason follows it.
    EXPECT_EQ(status().rfind(said, 0), 0u) << status();
    EXPECT_GT(status().size(), said.size()) << status();
    // The blocking file is removed so that the fixture's cleanup finds things as it expects.
    fs::remove(mods());
}

}  // namespace
