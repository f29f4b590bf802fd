// The dsd stand-in on the fixture cartridge, checked against the listing of independent tools.
#include "install_kit.h"
#include "remove_tree.h"

namespace {

// Every test in this file runs this program through launcher::run_process, and the build supplies
// its path.
const std::string kDsd = VK3_DSD;
// The trailing slash lets file names be joined by plain string concatenation, as in kCartridge +
// "base.nds".
const std::string kCartridge = std::string(VK3_FIXTURES_DIR) + "/cartridge/";

// Keeps the first 40 characters of sha1sum's output line, the hex digest that comes before the
// file name. Output shorter than 40 characters is returned whole.
std::string sha1sum(const fs::path& path) {
    std::string out = host_run({"sha1sum", hp(path)}).out;
    return out.size() >= 40 ? out.substr(0, 40) : out;
}

// A folder made on construction and removed with remove_tree on destruction, so a test that stops
// early on an ASSERT still leaves no files behind.
struct TempDir {
    fs::path path;
    TempDir() { path = test_support::make_temp_folder("dsd"); }
    // wine may hold a tool's working folder a moment after it ended
    ~TempDir() { test_support::remove_tree(path); }
};

}  // namespace

// After one extraction, the main program must match its byte range in the cartridge, and each
// overlay must match its row of base.listing.txt in both size and SHA-1.
TEST(Dsd, ExtractsTheMainProgramAndEveryOverlay) {
    ASSERT_TRUE(fs::exists(kCartridge + "base.nds")) << "fixture " << kCartridge << "base.nds is missing";
    TempDir out;
    std::string log;
    ASSERT_EQ(launcher::run_process({kDsd, "rom", "extract", "--rom", kCartridge + "base.nds", "--output-path",
                                     (out.path / "x").string()},
                                    log, ""),
              0)
        << log;

    // arm9_offset 0x4000, arm9_size 0x3400 in the listing's header
    EXPECT_EQ(slurp(out.path / "x/arm9/arm9.bin"), slurp(kCartridge + "base.nds").substr(0x4000, 0x3400));

    // [arm9_overlays]: index id ... image_len image_sha1
    std::istringstream listing(slurp(kCartridge + "base.listing.txt"));
    // in_table is true from a line starting with "[arm9_overlays]" until the next line starting
    // with "[", so rows of other sections never reach the checks.
    bool in_table = false;
    int overlays = 0;
    for (std::string line; std::getline(listing, line);) {
        if (line.rfind("[", 0) == 0) in_table = line.rfind("[arm9_overlays]", 0) == 0;
        // Only lines that start with a digit are overlay rows, so headings and blank lines are
        // skipped. The unsigned char cast keeps isdigit defined for bytes above 127.
        if (!in_table || line.empty() || !isdigit(static_cast<unsigned char>(line[0]))) continue;
        std::istringstream row(line);
        std::vector<std::string> fields;
        for (std::string field; row >> field;) fields.push_back(field);
        // A row splits on whitespace into exactly 14 fields. Field 1 is the overlay id, field 12
        // the image length and field 13 its SHA-1.
        ASSERT_EQ(fields.size(), 14u) << line;
        char name[32];
        // The id is zero-padded to three digits: id 2 gives ov002.bin.
        std::snprintf(name, sizeof name, "ov%03d.bin", std::stoi(fields[1]));
        fs::path image = out.path / "x/arm9_overlays" / name;
        ASSERT_TRUE(fs::exists(image)) << name;
        EXPECT_EQ(fs::file_size(image), std::stoull(fields[12])) << name;
        EXPECT_EQ(sha1sum(image), fields[13]) << name;
        ++overlays;
    }
    // Both counts must be 3: the listing must have three overlay rows, and the extracted folder
    // must hold exactly those three files with nothing extra.
    EXPECT_EQ(overlays, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path / "x/arm9_overlays"), fs::directory_iterator()), 3);
}

TEST(Dsd, OnlyTheOneCallIsKnown) {
    TempDir out;
    const std::string dir = out.path.string();
    // In order: no arguments, no subcommand, no options, no output path, an unknown subcommand,
    // swapped words, a repeated --rom, an unknown flag, a misnamed option, and a ROM path that
    // begins with a dash.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"rom"},
        {"rom", "extract"},
        {"rom", "extract", "--rom", "a.nds"},
        {"rom", "list", "--rom", "a.nds", "--output-path", dir},
        {"extract", "rom", "--rom", "a.nds", "--output-path", dir},
        {"rom", "extract", "--rom", "a.nds", "--rom", "b.nds"},
        {"rom", "extract", "--rom", "a.nds", "--output-path", dir, "--force"},
        {"rom", "extract", "--output", dir, "--rom", "a.nds"},
        {"rom", "extract", "--rom", "-a.nds", "--output-path", dir},
    };
    for (const std::vector<std::string>& args : usage) {
        std::vector<std::string> call = {kDsd};
        call.insert(call.end(), args.begin(), args.end());
        std::string log;
        // Each malformed call must exit with 2. The streamed size only narrows down the failing
        // case, since several cases have six arguments.
        EXPECT_EQ(launcher::run_process(call, log, ""), 2) << args.size();
    }
    std::string log;
    // A well-formed call whose ROM does not exist exits with 1 instead, and its output names the
    // file.
    EXPECT_EQ(launcher::run_process({kDsd, "rom", "extract", "--output-path", dir, "--rom", dir + "/missing.nds"}, log, ""), 1);
    EXPECT_NE(log.find("missing.nds"), std::string::npos) << log;
    // Nothing was written under the output path by the failed call.
    EXPECT_FALSE(fs::exists(out.path / "arm9"));
}

// As the launcher runs it for a player whose folders the ANSI code page cannot spell: alone in
// sdk/bin/ (no DLL beside it), started from another current folder, every path outside that
// code page.
TEST(Dsd, AnyFolderAndNamesOutsideTheAnsiCodePage) {
    TempDir top;
    const fs::path bin = top.path / test_support::path_from_utf8("Jogos ção 日本/sdk/bin");
    const fs::path dump = top.path / test_support::path_from_utf8("Dumps São João 日本/retail ção.nds");
    const fs::path out = top.path / test_support::path_from_utf8("Jogos ção 日本/cache/extract");
    const fs::path elsewhere = top.path / "elsewhere";
    fs::create_directories(bin);
    fs::create_directories(dump.parent_path());
    fs::create_directories(elsewhere);
    // The program sits alone in bin, so it must start with no library beside it.
    fs::copy_file(kDsd, bin / "dsd.exe");
    const std::string cartridge = std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds";
    fs::copy_file(cartridge, dump);
    PlayersDllPath players_path;
    std::string log;
    // The last argument is the folder the program starts in. It is elsewhere, not bin or the
    // output folder.
    ASSERT_EQ(launcher::run_process({test_support::utf8(bin / "dsd.exe"), "rom", "extract", "--rom",
                                     test_support::utf8(dump), "--output-path", test_support::utf8(out)},
                                    log, test_support::utf8(elsewhere)),
              0)
        << log;
    // the description's ARM9 program: 512 words at 0x4000; three overlays
    EXPECT_EQ(slurp(out / "arm9/arm9.bin"), slurp(cartridge).substr(0x4000, 2048));
    for (const char* overlay : {"ov000.bin", "ov001.bin", "ov002.bin"})
        EXPECT_TRUE(fs::exists(out / "arm9_overlays" / overlay)) << overlay;
    // The starting folder stays empty, so all output went to the given path.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}
