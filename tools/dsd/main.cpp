// dsd: our stand-in for the SDK's extraction tool. Only one call is known:
//   dsd rom extract --rom <dump> --output-path <dir>
// It writes <dir>/arm9/arm9.bin (the main program's image as stored) and one
// <dir>/arm9_overlays/ov%03u.bin per overlay (decompressed when the overlay table says so).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kiln/arguments.h"
#include "kiln/files.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"

namespace {

// Exit code 2 marks a bad command line; extract() returns 1 for a failure while reading or
// writing.
int usage() {
    std::fprintf(stderr, "usage: dsd rom extract --rom <dump.nds> --output-path <folder>\n");
    return 2;
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* file = kiln::open_file(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked too, because buffered bytes are flushed there, and a failed flush would
    // otherwise go unreported.
    return std::fclose(file) == 0 && ok;
}

// The first failure stops the run with 1, and files already written stay on disk.
int extract(const std::string& rom_path, const std::string& out) {
    kiln::RomImage rom;
    if (!rom.open(rom_path)) {
        std::fprintf(stderr, "dsd: cannot read %s\n", rom_path.c_str());
        return 1;
    }
    const uint32_t arm9_offset = rom.read32(0x20), arm9_size = rom.read32(0x2C);
    // Widening to 64 bits keeps offset + size from wrapping: offset 0xFFFFFF00 with size 0x200
    // would wrap to 0x100 in 32 bits and pass the check.
    if (arm9_size == 0 || arm9_offset == 0xFFFFFFFFu || uint64_t(arm9_offset) + arm9_size > rom.rom_size) {
        std::fprintf(stderr, "dsd: %s has no ARM9 program\n", rom_path.c_str());
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path root = kiln::fs_path(out);
    // Errors from create_directories are swallowed here; a folder that could not be made shows up
    // when the following write fails.
    std::error_code ec;
    fs::create_directories(root / "arm9", ec);
    fs::create_directories(root / "arm9_overlays", ec);
    if (!write_file(root / "arm9" / "arm9.bin", rom.bytes(arm9_offset, arm9_size))) {
        std::fprintf(stderr, "dsd: cannot write %s\n", kiln::utf8_string(root / "arm9" / "arm9.bin").c_str());
        return 1;
    }
    for (const kiln::NitroOverlay& overlay : kiln::nitro_overlays(rom)) {
        std::vector<uint8_t> image = kiln::nitro_overlay_image(rom, overlay);
        // An overlay whose image comes back empty stops the extraction, and no later overlays are
        // written.
        if (image.empty()) {
            std::fprintf(stderr, "dsd: overlay %u cannot be read\n", overlay.id);
            return 1;
        }
        char name[32];
        // %03u pads to at least three digits: id 7 gives ov007.bin, and ids from 1000 up get more
        // digits.
        std::snprintf(name, sizeof name, "ov%03u.bin", overlay.id);
        if (!write_file(root / "arm9_overlays" / name, image)) {
            std::fprintf(stderr, "dsd: cannot write %s\n", kiln::utf8_string(root / "arm9_overlays" / name).c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = kiln::program_arguments(argc, argv);
    // Exactly two option/value pairs must follow "rom extract", in either order.
    if (args.size() != 6 || args[0] != "rom" || args[1] != "extract") return usage();
    std::string rom, out;
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
        if (args[i + 1].empty() || args[i + 1][0] == '-') return usage();  // a value is never an option
        // The empty() tests reject an option given twice, so "--rom a --rom b" falls through to
        // usage().
        if (args[i] == "--rom" && rom.empty())
            rom = args[i + 1];
        else if (args[i] == "--output-path" && out.empty())
            out = args[i + 1];
        else
            return usage();
    }
    if (rom.empty() || out.empty()) return usage();
    return extract(rom, out);
}
