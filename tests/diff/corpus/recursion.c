/* Recursion, a function-pointer table and callbacks. */
#include "diff.h"

/* fib is doubly recursive without memoisation; main calls it for 0, 3, …, 18 and then for 10,
   which gives 55 as the exit status. */
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* This is the Ackermann recursion: ack(2,3) is 9 and ack(3,3) is 61, with nested calls going deep. */
static u32 ack(u32 m, u32 n) {
    if (m == 0) return n + 1;
    if (n == 0) return ack(m - 1, 1);
    return ack(m - 1, ack(m, n - 1));
}

static int moves;
/* moves counts one step per disc move, so n=10 ends at 2^10−1, which is 1023. */
static void hanoi(int n, int from, int to, int via) {
    if (n == 0) return;
    hanoi(n - 1, from, via, to);
    ++moves;
    hanoi(n - 1, via, to, from);
}

typedef u32 (*op_fn)(u32, u32);
static u32 op_add(u32 a, u32 b) { return a + b; }
static u32 op_sub(u32 a, u32 b) { return a - b; }
static u32 op_mul(u32 a, u32 b) { return a * b; }
static u32 op_xor(u32 a, u32 b) { return a ^ b; }
/* The mask keeps the shift count within 0..31, since a shift of 32 or more is undefined for u32. */
static u32 op_shl(u32 a, u32 b) { return a << (b & 31); }
static op_fn const ops[] = {op_add, op_sub, op_mul, op_xor, op_shl};

/* Because less is strict, equal elements such as the two 7s are never moved past each other. */
static void insertion_sort(int* v, int n, int (*less)(int, int)) {
    for (int i = 1; i < n; ++i) {
        int x = v[i], j = i - 1;
        while (j >= 0 && less(x, v[j])) { v[j + 1] = v[j]; --j; }
        v[j + 1] = x;
    }
}
static int asc(int a, int b) { return a < b; }
static int desc(int a, int b) { return a > b; }

int main(void) {
    for (int i = 0; i < 20; i += 3) { put_str("fib "); put_dec(fib(i)); put_char('\n'); }
    put_str("ack "); put_dec((s32)ack(2, 3)); put_char(' '); put_dec((s32)ack(3, 3)); put_char('\n');
    hanoi(10, 1, 3, 2);
    put_str("hanoi "); put_dec(moves); put_char('\n');
    u32 acc = 0x12345678;
    /* opaque(i) % 5 chooses the operation through the table, so each call is an indirect call. */
    for (u32 i = 0; i < 50; ++i) acc = ops[opaque(i) % 5](acc, i * 2654435761u);
    put_str("ops "); put_hex(acc); put_char('\n');
    int v[12] = {5, -3, 99, 0, 7, 7, -100, 42, 1, 8, -8, 3};
    insertion_sort(v, 12, asc);
    put_str("asc"); for (int i = 0; i < 12; ++i) { put_char(' '); put_dec(v[i]); } put_char('\n');
    /* The array is already ascending here, so every element shifts to the front: the worst case. */
    insertion_sort(v, 12, desc);
    put_str("desc"); for (int i = 0; i < 12; ++i) { put_char(' '); put_dec(v[i]); } put_char('\n');
    return fib(10) & 0x7F;
}
