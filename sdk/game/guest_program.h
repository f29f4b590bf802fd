#pragma once
// The recompiled ARM9 program: its modules loaded from tkvp.pak, run on a thread of its own while
// the window goes on, its text output collected for the window and copied to standard output.
// The guest talks to the outside through the Linux EABI calls write and exit, so the same
// program runs under qemu-arm.
#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiln/guest.h"
#include "kiln/guest_stack.h"
#include "kiln/log.h"
#include "kiln/module_load.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "kiln/runtime.h"

namespace kiln::game {

// Each poll is one spent budget (about a million backward branches); a program that never ends
// is stopped after this many, some seconds of running.
inline constexpr unsigned kMaxPolls = 4096;

struct GuestState {
    std::mutex mutex;
    std::string output;            // everything the program wrote, standard error too
    std::atomic<bool> done{false}; // the program ended; its thread runs no guest code any more
    int code = 0;                  // its exit code, once done
    bool fault = false;            // it could not be started: the game's fault, not the program's
    unsigned polls = 0;
};

inline GuestState g_guest;
inline Cpu g_cpu;

// The program's own exit status is not the game's: the game ends with 0 after a run without a
// fault, so the status has a line of its own in the log.
inline void guest_finished(int code, bool fault = false) {
    fflush(stdout);
    fflush(stderr);
    if (!fault) log_printf("[game] the program ended with exit code %d\n", code);
    {
        std::lock_guard<std::mutex> lock(g_guest.mutex);
        g_guest.code = code;
        g_guest.fault = fault;
    }
    g_guest.done = true;
}

inline bool guest_swi(Cpu& c, uint32_t number) {
    if (number != 0) return false;
    if (c.r[7] == 1 || c.r[7] == 248) {  // exit, exit_group
        guest_finished(int(c.r[0] & 0xFF));
        // The guest's native frames cannot be unwound: its thread stays parked until the process ends.
        for (;;) SDL_Delay(1000);
    }
    if (c.r[7] == 4 && (c.r[0] == 1 || c.r[0] == 2) && c.r[2] <= 0x01000000u) {  // write
        std::string bytes(c.r[2], '\0');
        for (uint32_t i = 0; i < c.r[2]; ++i) bytes[i] = char(rd8(c.r[1] + i));
        fwrite(bytes.data(), 1, bytes.size(), c.r[0] == 1 ? stdout : stderr);
        std::lock_guard<std::mutex> lock(g_guest.mutex);
        g_guest.output += bytes;
        c.r[0] = c.r[2];
        return true;
    }
    return linux_eabi_swi(c, number);
}

inline void guest_poll(Cpu&) {
    if (++g_guest.polls > kMaxPolls) guest_stop(kGuestFault, "[game] the program ran past its budget\n");
}

inline void guest_stopped(int code, const char* message) { log_printf("[game] stopped (%d): %s", code, message); }

struct Loaded {
    uint32_t start, end;
};

// The main program, then every recompiled overlay that does not cover one loaded before it
// (overlays share addresses; the first one in the table wins). Guest memory starts afresh.
inline bool load_program(const RomImage& rom, uint32_t& entry, std::string& error) {
    memory_reset();
    const uint32_t offset = rom.read32(0x20), ram = rom.read32(0x28), size = rom.read32(0x2C);
    entry = rom.read32(0x24);
    if (size == 0 || offset == 0xFFFFFFFFu || !rom.within(offset, size)) {
        error = "tkvp.pak holds no ARM9 program";
        return false;
    }
    std::vector<uint8_t> arm9 = rom.bytes(offset, size);
    if (!module_load("main", ram, arm9.data(), arm9.size(), error)) return false;
    std::vector<Loaded> loaded;
    for (const NitroOverlay& overlay : nitro_overlays(rom)) {
        char name[16];
        snprintf(name, sizeof name, "ov%03u", overlay.id);
        if (!module_known(name)) continue;
        std::vector<uint8_t> image = nitro_overlay_image(rom, overlay);
        if (image.empty()) {
            error = std::string("overlay ") + name + " cannot be read";
            return false;
        }
        const uint32_t end = overlay.ram_address + uint32_t(image.size());
        bool overlapping = false;
        for (const Loaded& l : loaded) overlapping = overlapping || (overlay.ram_address < l.end && l.start < end);
        if (overlapping) continue;
        if (!module_load(name, overlay.ram_address, image.data(), image.size(), error)) return false;
        loaded.push_back({overlay.ram_address, end});
    }
    return true;
}

// Starts the program at entry on its own thread; false when no thread could be started.
inline bool start_program(uint32_t entry) {
    {
        std::lock_guard<std::mutex> lock(g_guest.mutex);
        g_guest.output.clear();
        g_guest.code = 0;
        g_guest.fault = false;
        g_guest.polls = 0;
    }
    g_guest.done = false;
    cpu_reset(g_cpu, 0x10);
    g_cpu.r[13] = 0x023FFF00u;  // top of main RAM
    set_swi_handler(guest_swi);
    set_poll_handler(guest_poll);
    set_stop_handler(guest_stopped);
    try {
        std::thread([entry] {
            if (!run_guest(g_cpu, entry)) {
                log_printf("[game] cannot start the guest thread\n");
                guest_finished(kGuestFault, true);
                return;
            }
            // The program ended by returning instead of calling exit: its r0 is the exit code.
            guest_finished(int(g_cpu.r[0] & 0xFF));
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

inline std::string guest_output() {
    std::lock_guard<std::mutex> lock(g_guest.mutex);
    return g_guest.output;
}

}  // namespace kiln::game
