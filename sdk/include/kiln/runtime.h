#pragma once
// What a host program (the game's main, the test hosts) uses to set up and run the guest.
#include <stddef.h>
#include <stdint.h>

#include "kiln/guest.h"

namespace kiln {

// Maps every memory region afresh and zeroes it (main RAM, TCMs, WRAM, video memory, I/O).
void memory_reset();
// Host pointer to guest bytes [addr, addr + len) when they lie in one block of host memory
// (one page, or pages mapped one after the other, as main RAM is); null otherwise.
uint8_t* guest_ptr(uint32_t addr, uint32_t len);
// Copies bytes into guest memory; false when a byte falls outside mapped memory.
bool guest_load(uint32_t addr, const void* data, size_t size);
// Where the data TCM is (it moves when the game writes the CP15 TCM region register).
uint32_t dtcm_base();

// Registers to 0, the given mode (0x10 user, 0x13 supervisor, ...) with IRQ and FIQ masked
// outside user mode, a full budget.
void cpu_reset(Cpu& c, uint32_t mode);

// Overlays share addresses, so call_indirect only looks into the modules marked active.
// Modules whose names do not begin with "ov" start active, overlays inactive.
void set_module_active(const char* name, bool active);
// The translated function for a target (bit 0: Thumb), null when none is active there.
GuestFn find_function(uint32_t target);

// Called from poll() each time the budget runs out (interrupts, frame pacing).
void set_poll_handler(void (*handler)(Cpu& c));
// Tried first by swi(); returns true when it served the number.
void set_swi_handler(bool (*handler)(Cpu& c, uint32_t number));
// The Linux ARM EABI system calls write (4), exit (1) and exit_group (248) for svc 0, with the
// call number in r7, as a user-mode emulator serves them; other calls return -ENOSYS.
bool linux_eabi_swi(Cpu& c, uint32_t number);

// Ends the program after a guest fault, the message on standard error. A host may replace
// what happens (the default flushes the standard streams and exits with the code).
[[noreturn]] void guest_stop(int code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void set_stop_handler(void (*handler)(int code, const char* message));

// Exit code of a stop caused by a guest fault (unhandled instruction, missing function).
inline constexpr int kGuestFault = 70;

}  // namespace kiln
