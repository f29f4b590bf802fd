/* A dense switch in Thumb code. Thumb code has no jump-table detection: the compiler's table
   dispatch (MOV PC through a table at -O1/-O2, a call to __gnu_thumb1_case_* at -Os) cannot be
   translated, and the recompiled program stops where qemu-arm goes on. */
#include "diff.h"

__attribute__((noinline)) static u32 pick(u32 x, u32 y) {
    switch (x) {
    case 0: return y + 1;
    case 1: return y * 3;
    case 2: return y - 7;
    case 3: return y ^ 9;
    case 4: return y << 2;
    case 5: return y >> 1;
    case 6: return ~y;
    case 7: return y & 0xF0;
    case 8: return y | 5;
    case 9: return 0 - y;
    default: return 0;
    }
}

int main(void) {
    u32 acc = 0;
    for (u32 i = 0; i < 12; ++i) acc = acc * 7 + pick(opaque(i), opaque(i * 13));
    line("switch", 1, &acc);
    return (int)(acc & 0x7F);
}
