/* Quicksort of 200000 pseudo-random integers, 20 times, with an insertion-sort finish. */
#include "bench.h"

#define N 200000
static s32 v[N];

static void insertion(s32* a, int n) {
    for (int i = 1; i < n; ++i) {
        s32 x = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > x) { a[j + 1] = a[j]; --j; }
        a[j + 1] = x;
    }
}

/* The partition scans stop at elements equal to the pivot, so neither index runs past the array.
   Only the smaller part is recursed into and the larger one is looped on, which keeps the stack
   depth logarithmic. Parts of 16 or fewer elements are left to the insertion sort. */
static void quick(s32* a, int n) {
    while (n > 16) {
        s32 p = a[n / 2];
        int i = 0, j = n - 1;
        for (;;) {
            while (a[i] < p) ++i;
            while (a[j] > p) --j;
            if (i >= j) break;
            s32 t = a[i]; a[i] = a[j]; a[j] = t;
            ++i; --j;
        }
        /* j + 1 is the size of the left part, a[0..j] <= p, and n - j - 1 is the size of the right
           part, which is >= p. */
        if (j + 1 < n - j - 1) { quick(a, j + 1); a += j + 1; n -= j + 1; }
        else { quick(a + j + 1, n - j - 1); n = j + 1; }
    }
    insertion(a, n);
}

int main(void) {
    u32 seed = 1, sum = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < N; ++i) { seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5; v[i] = (s32)seed; }
        quick(v, N);
        /* Sampling every 997th element mixes in its value and 1 when it is not below its left
           neighbour, so the checksum reflects both the values and their order. */
        for (int i = 1; i < N; i += 997) sum = sum * 31 + (u32)v[i] + (v[i - 1] <= v[i]);
    }
    put_str("sort "); put_hex(sum); put_char('\n');
    return 0;
}
