/* Dense switches (jump tables the compiler makes), a small bytecode interpreter and a state
 * machine over them. */
#include "diff.h"

/* Ten consecutive cases from 0 to 9 make the table dense. Every other value, including main's −3
   to −1 and 10 to 13, gives 0. */
static int classify(int v) {
    switch (v) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 5;
    case 3: return 99;
    case 4: return -4;
    case 5: return 17;
    case 6: return 64;
    case 7: return 3;
    case 8: return 1000;
    case 9: return -77;
    default: return 0;
    }
}

/* The cases run from 0 to 12, and main passes i % 15, so 13 and 14 fall to default and reset a to
   0. */
static u32 mix(u32 op, u32 a, u32 b) {
    switch (op) {
    case 0: a += b; break;
    case 1: a -= b; break;
    case 2: a ^= b * 3; break;
    case 3: a = (a << 3) | (a >> 29); break;
    case 4: a |= b; a = ~a; break;
    case 5: a &= b | 0xF0F0; break;
    case 6: a = a * 2654435761u; break;
    case 7: a = b - a; break;
    case 8: a += 0x9E3779B9u; break;
    case 9: a ^= a >> 13; break;
    case 10: a = a + (b << 4); break;
    case 11: a = a - (b >> 2); break;
    case 12: a *= 5; break;
    default: a = 0; break;
    }
    return a;
}

/* The opcodes take the values 0 to 9 in this order, and kProgram's bytes depend on it. */
enum { PUSH, ADD, SUB, MUL, DUP, SWAP, JNZ, DEC, PRINT, HALT };
/* [acc, n]: prints n, acc *= 3, until n reaches 0; then prints acc. */
static const u8 kProgram[] = {PUSH, 1, PUSH, 10, DUP, PRINT, SWAP, PUSH, 3, MUL, SWAP, DEC, DUP, JNZ, 4, SWAP, PRINT, HALT};

/* code must keep within 16 stack slots and end in HALT. A byte outside the opcodes matches no case
   and is passed over. */
static void run(const u8* code) {
    s32 stack[16];
    int sp = 0, pc = 0;
    for (;;) {
        switch (code[pc++]) {
        case PUSH: stack[sp++] = code[pc++]; break;
        case ADD: --sp; stack[sp - 1] += stack[sp]; break;
        case SUB: --sp; stack[sp - 1] -= stack[sp]; break;
        case MUL: --sp; stack[sp - 1] *= stack[sp]; break;
        case DUP: stack[sp] = stack[sp - 1]; ++sp; break;
        case SWAP: { s32 t = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = t; break; }
        /* JNZ pops the condition and jumps to the absolute byte index in its operand, or skips the
           operand if the condition is zero. Here JNZ 4 returns to the DUP, so the program prints
           10 down to 1 and then 3^10, which is 59049. */
        case JNZ: if (stack[--sp]) pc = code[pc]; else ++pc; break;
        case DEC: --stack[sp - 1]; break;
        case PRINT: put_str("vm "); put_dec(stack[--sp]); put_char('\n'); break;
        case HALT: return;
        }
    }
}

int main(void) {
    s32 acc = 0;
    /* The accumulated call goes through opaque so it is not folded; the printed call passes i
       directly. */
    for (int i = -3; i < 14; ++i) { acc = acc * 3 + classify(opaque((u32)i)); put_dec(classify(i)); put_char(' '); }
    put_char('\n');
    u32 a = 1;
    for (u32 i = 0; i < 200; ++i) a = mix(opaque(i % 15), a, i);
    put_str("mix "); put_hex(a); put_char('\n');
    run(kProgram);
    /* The low seven bits of acc become the exit status. */
    return acc & 0x7F;
}
