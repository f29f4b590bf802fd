// Linux ARM EABI system calls for svc 0, so that one test binary runs the same recompiled
// and under a user-mode ARM emulator.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "kiln/guest.h"
#include "kiln/runtime.h"

namespace kiln {

namespace {
constexpr uint32_t kEnosys = uint32_t(-38), kEbadf = uint32_t(-9), kEfault = uint32_t(-14);
}

bool linux_eabi_swi(Cpu& c, uint32_t number) {
    if (number != 0) return false;
    switch (c.r[7]) {
    case 1:     // exit
    case 248:   // exit_group
        fflush(stdout);
        fflush(stderr);
        exit(int(c.r[0] & 0xFF));
    case 4: {   // write(fd, buf, count)
        FILE* out = c.r[0] == 1 ? stdout : c.r[0] == 2 ? stderr : nullptr;
        if (!out) { c.r[0] = kEbadf; return true; }
        if (c.r[2] > 0x01000000u) { c.r[0] = kEfault; return true; }
        std::string bytes(c.r[2], '\0');
        for (uint32_t i = 0; i < c.r[2]; ++i) bytes[i] = char(rd8(c.r[1] + i));
        c.r[0] = uint32_t(fwrite(bytes.data(), 1, bytes.size(), out));
        return true;
    }
    default: c.r[0] = kEnosys; return true;
    }
}

}  // namespace kiln
