// Host side of a recompiled test program: loads the raw image, sets up a user-mode CPU with
// the Linux system calls, and runs the entry point. The guest ends the process by exit().
// DIFF_GUEST_STACK_MIB, when set, gives the guest thread a smaller native stack than the game's
// (tests of what needs stack, and of its end).
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "kiln/guest.h"
#include "kiln/guest_stack.h"
#include "kiln/runtime.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <image.bin> <base> <entry>\n", argv[0]);
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    std::vector<unsigned char> image;
    unsigned char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) image.insert(image.end(), buf, buf + n);
    fclose(f);

    kiln::memory_reset();
    uint32_t base = uint32_t(strtoul(argv[2], nullptr, 0)), entry = uint32_t(strtoul(argv[3], nullptr, 0));
    if (!kiln::guest_load(base, image.data(), image.size())) {
        fprintf(stderr, "image does not fit guest memory at 0x%08X\n", base);
        return 2;
    }
    static kiln::Cpu c;
    kiln::cpu_reset(c, 0x10);
    c.r[13] = 0x023FFF00u;  // top of main RAM, like a process stack
    kiln::set_swi_handler(kiln::linux_eabi_swi);
    size_t stack = kiln::kGuestStackBytes;
    if (const char* mib = getenv("DIFF_GUEST_STACK_MIB")) stack = size_t(strtoul(mib, nullptr, 10)) << 20;
    if (!kiln::run_guest(c, entry, stack)) {
        fprintf(stderr, "cannot start the guest thread\n");
        return 2;
    }
    fprintf(stderr, "entry point returned\n");
    return 99;
}
