/* A register-machine bytecode interpreter running a nested loop of arithmetic. */
#include "bench.h"

enum { LOADI, ADD, SUB, MUL, XOR, SHR, JNZ, DEC, HALT };
typedef struct { u8 op, a, b, c; } Insn;

static const Insn kCode[] = {
    {LOADI, 0, 0, 0},     /* r0 = acc */
    {LOADI, 1, 250, 0},   /* r1 = outer counter (x 256 below) */
    {MUL, 1, 1, 5},       /* r1 *= 256 via r5 */
    {LOADI, 2, 250, 0},   /* 3: r2 = inner counter */
    {ADD, 0, 0, 2},       /* 4: acc += r2 */
    {MUL, 3, 0, 6},       /* r3 = acc * 3 */
    {XOR, 0, 0, 3},
    {SHR, 4, 0, 7},       /* r4 = acc >> 5 */
    {SUB, 0, 0, 4},
    {DEC, 2, 0, 0},
    {JNZ, 2, 4, 0},
    {DEC, 1, 0, 0},
    {JNZ, 1, 3, 0},
    {HALT, 0, 0, 0},
};

static u32 run(const Insn* code) {
    u32 r[8] = {0, 0, 0, 0, 0, 256, 3, 5};
    for (int pc = 0;;) {
        const Insn* i = &code[pc++];
        switch (i->op) {
        case LOADI: r[i->a] = i->b; break;
        case ADD: r[i->a] = r[i->b] + r[i->c]; break;
        case SUB: r[i->a] = r[i->b] - r[i->c]; break;
        case MUL: r[i->a] = r[i->b] * r[i->c]; break;
        case XOR: r[i->a] = r[i->b] ^ r[i->c]; break;
        case SHR: r[i->a] = r[i->b] >> r[i->c]; break;
        case JNZ: if (r[i->a]) pc = i->b; break;
        case DEC: --r[i->a]; break;
        default: return r[0];
        }
    }
}

int main(void) {
    put_str("interp "); put_hex(run(kCode)); put_char('\n');
    return 0;
}
