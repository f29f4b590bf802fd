// The stand-in game: runs the recompiled ARM9 program on the guest runtime. The main program
// and its overlays come from tkvp.pak next to the executable; the guest talks to the outside
// through the Linux EABI calls write and exit, so the same program runs under qemu-arm.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <SDL3/SDL_filesystem.h>

#include "kiln/guest.h"
#include "kiln/guest_stack.h"
#include "kiln/module_load.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "kiln/runtime.h"

namespace {

// Each poll is one spent budget (about a million backward branches); a program that never
// ends is stopped after this many, some seconds of running.
constexpr unsigned kMaxPolls = 4096;
constexpr int kNoGame = 1;

unsigned g_polls = 0;

void count_poll(kiln::Cpu&) {
    if (++g_polls > kMaxPolls) kiln::guest_stop(kiln::kGuestFault, "[game] the program ran past its budget\n");
}

struct Loaded {
    uint32_t start, end;
};

bool overlaps(const std::vector<Loaded>& loaded, uint32_t start, uint32_t end) {
    for (const Loaded& l : loaded)
        if (start < l.end && l.start < end) return true;
    return false;
}

// The main program, then every recompiled overlay that does not cover one loaded before it
// (overlays share addresses; the first one in the table wins).
bool load_modules(const kiln::RomImage& rom, uint32_t& entry, std::string& error) {
    const uint32_t offset = rom.read32(0x20), ram = rom.read32(0x28), size = rom.read32(0x2C);
    entry = rom.read32(0x24);
    if (size == 0 || offset == 0xFFFFFFFFu || !rom.within(offset, size)) {
        error = "tkvp.pak holds no ARM9 program";
        return false;
    }
    std::vector<uint8_t> arm9 = rom.bytes(offset, size);
    if (!kiln::module_load("main", ram, arm9.data(), arm9.size(), error)) return false;
    std::vector<Loaded> loaded;
    for (const kiln::NitroOverlay& overlay : kiln::nitro_overlays(rom)) {
        char name[16];
        snprintf(name, sizeof name, "ov%03u", overlay.id);
        if (!kiln::module_known(name)) continue;
        std::vector<uint8_t> image = kiln::nitro_overlay_image(rom, overlay);
        if (image.empty()) {
            error = std::string("overlay ") + name + " cannot be read";
            return false;
        }
        const uint32_t end = overlay.ram_address + uint32_t(image.size());
        if (overlaps(loaded, overlay.ram_address, end)) continue;
        if (!kiln::module_load(name, overlay.ram_address, image.data(), image.size(), error)) return false;
        loaded.push_back({overlay.ram_address, end});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--check-mods") == 0) return 0;  // no mods to report on

    const char* base = SDL_GetBasePath();
    const std::string pak = std::string(base ? base : "./") + "tkvp.pak";
    kiln::RomImage rom;
    if (!rom.open(pak)) {
        fprintf(stderr, "[game] cannot open %s\n", pak.c_str());
        return kNoGame;
    }
    kiln::memory_reset();
    uint32_t entry = 0;
    std::string error;
    if (!load_modules(rom, entry, error)) {
        fprintf(stderr, "[game] %s\n", error.c_str());
        return kNoGame;
    }

    static kiln::Cpu cpu;
    kiln::cpu_reset(cpu, 0x10);
    cpu.r[13] = 0x023FFF00u;  // top of main RAM
    kiln::set_swi_handler(kiln::linux_eabi_swi);
    kiln::set_poll_handler(count_poll);
    if (!kiln::run_guest(cpu, entry)) {
        fprintf(stderr, "[game] cannot start the guest thread\n");
        return kNoGame;
    }
    // The program ended by returning instead of calling exit: its r0 is the exit code.
    fflush(stdout);
    return int(cpu.r[0] & 0xFF);
}
