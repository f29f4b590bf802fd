// The dsd stand-in on the fixture cartridge, checked against the listing of independent tools.
#include "install_kit.h"

namespace {

const std::string kDsd = VK3_DSD;
const std::string kCartridge = std::string(VK3_FIXTURES_DIR) + "/cartridge/";

std::string sha1sum(const fs::path& path) {
    std::string out = host_run({"sha1sum", hp(path)}).out;
    return out.size() >= 40 ? out.substr(0, 40) : out;
}

struct TempDir {
    fs::path path;
    TempDir() { path = test_support::make_temp_folder("dsd"); }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(Dsd, ExtractsTheMainProgramAndEveryOverlay) {
    if (!fs::exists(kCartridge + "base.nds")) GTEST_SKIP() << "fixture " << kCartridge << "base.nds is missing";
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
    bool in_table = false;
    int overlays = 0;
    for (std::string line; std::getline(listing, line);) {
        if (line.rfind("[", 0) == 0) in_table = line.rfind("[arm9_overlays]", 0) == 0;
        if (!in_table || line.empty() || !isdigit(static_cast<unsigned char>(line[0]))) continue;
        std::istringstream row(line);
        std::vector<std::string> fields;
        for (std::string field; row >> field;) fields.push_back(field);
        ASSERT_EQ(fields.size(), 14u) << line;
        char name[32];
        std::snprintf(name, sizeof name, "ov%03d.bin", std::stoi(fields[1]));
        fs::path image = out.path / "x/arm9_overlays" / name;
        ASSERT_TRUE(fs::exists(image)) << name;
        EXPECT_EQ(fs::file_size(image), std::stoull(fields[12])) << name;
        EXPECT_EQ(sha1sum(image), fields[13]) << name;
        ++overlays;
    }
    EXPECT_EQ(overlays, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path / "x/arm9_overlays"), fs::directory_iterator()), 3);
}

TEST(Dsd, OnlyTheOneCallIsKnown) {
    TempDir out;
    const std::string dir = out.path.string();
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
        EXPECT_EQ(launcher::run_process(call, log, ""), 2) << args.size();
    }
    std::string log;
    EXPECT_EQ(launcher::run_process({kDsd, "rom", "extract", "--output-path", dir, "--rom", dir + "/missing.nds"}, log, ""), 1);
    EXPECT_NE(log.find("missing.nds"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(out.path / "arm9"));
}
