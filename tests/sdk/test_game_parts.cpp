// The SDK game's own parts that run without its window: savestate slots over the runtime's
// main RAM, and the report of "--check-mods" on a generated cartridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kiln/guest.h"
#include "kiln/registry.h"
#include "kiln/runtime.h"
#include "mod_check.h"
#include "savestates.h"
#include "remove_tree.h"
#include "test_support.h"

// The runtime's dispatch needs a registry; these tests call no guest function.
const kiln::ModuleEntry kiln::kRecompModules[] = {{"main", 0x02000000u, 0, nullptr, 0, nullptr, 0}};
const uint32_t kiln::kRecompModuleCount = 1;

namespace fs = std::filesystem;

namespace {

void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Folder {
    fs::path dir = test_support::make_temp_folder("game-parts");
    std::string base = test_support::utf8(dir) + "/";
    ~Folder() { test_support::remove_tree(dir); }
};

}  // namespace

// Main RAM is one block of host memory; a range that runs into a mirror or a moved TCM is not.
TEST(GuestPointer, SpansPagesOnlyWhereTheHostMemoryRunsOn) {
    kiln::memory_reset();
    uint8_t* ram = kiln::guest_ptr(0x02000000u, 4u << 20);
    ASSERT_NE(ram, nullptr);
    kiln::wr32(0x023FFFFCu, 0x11223344u);
    EXPECT_EQ(ram[(4u << 20) - 1], 0x11u);
    EXPECT_EQ(kiln::guest_ptr(0x02000000u, (4u << 20) + 1), nullptr) << "runs into the RAM's mirror";
    EXPECT_NE(kiln::guest_ptr(0x03000000u, 0x8000u), nullptr);
    EXPECT_EQ(kiln::guest_ptr(0x03007FF0u, 32), nullptr) << "shared WRAM repeats after 32 KiB";
    EXPECT_EQ(kiln::guest_ptr(0xFFFFF000u, 0x2000u), nullptr) << "past the end of the address space";
    kiln::Cpu c;
    kiln::mcr(c, 15, 0, 0x0200000Au, 9, 1, 0);  // the data TCM over the start of main RAM
    EXPECT_EQ(kiln::guest_ptr(0x02000000u, 4u << 20), nullptr);
    EXPECT_NE(kiln::guest_ptr(0x02004000u, 0x1000u), nullptr);
    kiln::memory_reset();
}

// Save, change, load: the guest's RAM and text output are as they were saved, and the slot
// shows when. A save that fails keeps the slot's old state and leaves no temporary file.
TEST(Savestates, ASlotLoadsBackWhatWasSaved) {
    Folder f;
    kiln::memory_reset();
    for (uint32_t a = 0x02000000u; a < 0x02400000u; a += 0x1000u) kiln::wr32(a, a ^ 0x5A5A5A5Au);
    kiln::wr32(0x023FFFFCu, 0xCAFEF00Du);
    ASSERT_TRUE(kiln::game::save_state(f.base, 2, "hello\n"));
    const fs::path slot = f.dir / "savestates/slot2.state";
    EXPECT_EQ(fs::file_size(slot), 12u + 6u + (4u << 20));
    EXPECT_FALSE(fs::exists(f.dir / "savestates/slot2.state.tmp"));
    std::vector<std::string> texts = kiln::game::slot_texts(f.base);
    ASSERT_EQ(texts.size(), size_t(kiln::game::kSlots));
    EXPECT_TRUE(texts[0].empty());
    EXPECT_EQ(texts[1].size(), std::string("2026-12-17 00:00:00").size()) << texts[1];

    const std::vector<uint8_t> saved(kiln::guest_ptr(0x02000000u, 4u << 20),
                                     kiln::guest_ptr(0x02000000u, 4u << 20) + (4u << 20));
    kiln::wr32(0x02000000u, 0);
    kiln::wr32(0x023FFFFCu, 0);
    kiln::wr8(0x02123457u, 0x77);
    std::string output;
    ASSERT_TRUE(kiln::game::load_state(f.base, 2, output));
    EXPECT_EQ(output, "hello\n");
    const uint8_t* ram = kiln::guest_ptr(0x02000000u, 4u << 20);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), ram)) << "main RAM differs after loading";
    EXPECT_EQ(kiln::rd32(0x023FFFFCu), 0xCAFEF00Du);

    // the rename cannot land: the old state stays, no .tmp
    test_support::block_rename(f.dir / "savestates/slot3.state");
    EXPECT_FALSE(kiln::game::save_state(f.base, 3, "x"));
    EXPECT_FALSE(fs::exists(f.dir / "savestates/slot3.state.tmp"));
    // a write cut short
    if (test_support::have_file_size_limit()) {
        auto limit = std::make_unique<test_support::FileSizeLimit>(4096);
        EXPECT_FALSE(kiln::game::save_state(f.base, 2, "changed"));
        limit.reset();
        EXPECT_FALSE(fs::exists(f.dir / "savestates/slot2.state.tmp"));
        EXPECT_EQ(fs::file_size(slot), 12u + 6u + (4u << 20)) << "the slot keeps its old state";
    } else {
        test_support::leave_out("no file size limit: the write cut short");
    }
    // with main RAM not one block nothing is written at all
    kiln::Cpu c;
    kiln::mcr(c, 15, 0, 0x0200000Au, 9, 1, 0);
    EXPECT_FALSE(kiln::game::save_state(f.base, 4, "x"));
    EXPECT_FALSE(fs::exists(f.dir / "savestates/slot4.state.tmp"));
    EXPECT_FALSE(fs::exists(f.dir / "savestates/slot4.state"));
    kiln::memory_reset();
}

// A slot's file as the game's log names it: the platform's separator throughout, as the game's
// folder ends in it.
TEST(Savestates, ASlotIsNamedWithTheSystemsSeparator) {
    const std::string base = test_support::utf8(fs::temp_directory_path() / "game" / "");
    const std::string path = kiln::game::slot_path(base, 1);
    const char other = fs::path::preferred_separator == '/' ? '\\' : '/';
    EXPECT_EQ(path.find(other), std::string::npos) << path;
    EXPECT_EQ(fs::path(path), fs::temp_directory_path() / "game" / "savestates" / "slot1.state");
}

// Only members the game uses count as replaced; the others are reported and not counted.
TEST(ModCheck, CountsOnlyWhatTheGameUses) {
    Folder f;
    kiln::RomImage rom;
    ASSERT_TRUE(rom.open(std::string(VK3_TEST_CARTRIDGES_DIR) + "/retail.nds"));
    const std::vector<kiln::NitroFile> cartridge = kiln::nitro_files(rom);
    std::map<int64_t, uint64_t> overlays;
    for (const kiln::NitroOverlay& o : kiln::nitro_overlays(rom)) overlays[o.id] = o.ram_size;
    ASSERT_FALSE(cartridge.empty());
    ASSERT_TRUE(overlays.count(0));
    const fs::path mod = f.dir / "mods/mix";
    put(mod / "mod.ini", "[mod]\nname = Mix\n");
    put(mod / "files" / cartridge[0].path, "replaced");
    put(mod / "files/not/in-the-game.bin", "unused");
    put(mod / "files/not/there.bin.bps", "BPS1");
    put(mod / "overlays/ov000.bin", std::string(overlays[0], 'o'));
    put(mod / "overlays/ov777.bin", "unused");
    struct Row {
        bool with_rom;
        unsigned files, overlays;
        size_t warnings, errors;
    };
    for (const Row& row : {Row{true, 1, 1, 2, 1}, Row{false, 3, 2, 0, 0}}) {
        kiln::RomImage none;
        const kiln::RomImage& image = row.with_rom ? rom : none;
        kiln::game::ModReport report = kiln::game::check_mod(
            test_support::utf8(mod), "mix", image, row.with_rom ? cartridge : std::vector<kiln::NitroFile>{},
            row.with_rom ? overlays : std::map<int64_t, uint64_t>{});
        EXPECT_EQ(report.name, "Mix");
        EXPECT_EQ(report.files, row.files) << row.with_rom;
        EXPECT_EQ(report.overlays, row.overlays) << row.with_rom;
        EXPECT_EQ(report.warnings.size(), row.warnings) << row.with_rom;
        EXPECT_EQ(report.errors.size(), row.errors) << row.with_rom;
    }
}

// A tkvp.pak that is there but does not open is damaged, not missing.
TEST(ModCheck, ADamagedPackageIsNotCalledMissing) {
    Folder f;
    put(f.dir / "tkvp.ini", "[mods]\nenabled = mix\n");
    put(f.dir / "mods/mix/mod.ini", "[mod]\nname = Mix\n");
    std::string pak(4096, '\0');
    pak.replace(0, 8, std::string("KILNPAK\0", 8));
    pak[8] = 1;     // version 1
    pak[48] = 1;        // one range of 32 KiB stored after the header: the file was cut short
    pak[56 + 9] = char(0x80);
    pak[56 + 17] = 0x10;
    put(f.dir / "tkvp.pak", pak);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kiln::game::check_mods(f.base), 0);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("warning\tmix\ttkvp.pak is damaged: the files were not checked. Drop the dump on the "
                          "launcher's window again to make it anew."),
              std::string::npos)
        << report;
    fs::remove(f.dir / "tkvp.pak");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kiln::game::check_mods(f.base), 0);
    report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("warning\tmix\ttkvp.pak is missing: the files were not checked."), std::string::npos)
        << report;
}

// The report is read on consoles too: the names in it carry the console's escapes, and a tab in
// a name still cannot split a line.
TEST(ModCheck, NamesAreShownEscaped) {
    Folder f;
    const std::string file = "\xE2\x80\x8F" "mix";  // right-to-left mark
    put(f.dir / "tkvp.ini", "[mods]\nenabled = " + file + "\n");
    const fs::path mod = test_support::path_from_utf8(f.base + "mods/" + file);
    put(mod / "mod.ini", "[mod]\nname = M\xC2\x9Bi\tx\xE2\x80\xAE\xFF\n");
    put(mod / "files/a.bin", "a");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kiln::game::check_mods(f.base), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "mod\t\\u200fmix\tM\\u009bi\\x09x\\u202e\\xff\t1\t0\t1\t0\n"
              "warning\t\\u200fmix\ttkvp.pak is missing: the files were not checked.\n");
}
