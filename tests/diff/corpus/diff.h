/* Freestanding helpers for the differential programs: Linux ARM EABI system calls (svc 0,
 * number in r7), printing, and the memory functions the compiler may call on its own. */
#ifndef DIFF_H
#define DIFF_H

typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;
typedef unsigned short u16;
typedef short s16;
typedef unsigned char u8;
typedef signed char s8;

/* Naked, so that it builds in ARM and Thumb state alike (r7 is Thumb's frame pointer). */
__attribute__((naked, noinline)) static long sys_call3(long n, long a, long b, long c) {
    (void)n; (void)a; (void)b; (void)c;
    __asm__ volatile("push {r7}\n\tmov r7, r0\n\tmov r0, r1\n\tmov r1, r2\n\tmov r2, r3\n\t"
                     "svc 0\n\tpop {r7}\n\tbx lr\n");
}

static char out_buf[512];
static int out_len;

static void flush(void) {
    if (out_len) sys_call3(4, 1, (long)out_buf, out_len);
    out_len = 0;
}

static void put_char(char ch) {
    if (out_len == (int)sizeof out_buf) flush();
    out_buf[out_len++] = ch;
}

static void put_str(const char* s) {
    while (*s) put_char(*s++);
}

static void put_hex(u32 v) {
    for (int i = 28; i >= 0; i -= 4) put_char("0123456789abcdef"[(v >> i) & 15]);
}

static void put_dec(s32 v) {
    char tmp[12];
    int n = 0;
    u32 u = v < 0 ? 0u - (u32)v : (u32)v;
    do { tmp[n++] = (char)('0' + u % 10); u /= 10; } while (u);
    if (v < 0) put_char('-');
    while (n) put_char(tmp[--n]);
}

static void put_hex64(u64 v) {
    put_hex((u32)(v >> 32));
    put_hex((u32)v);
}

/* "label value value ...\n" */
static void line(const char* label, int count, const u32* values) {
    put_str(label);
    for (int i = 0; i < count; ++i) { put_char(' '); put_hex(values[i]); }
    put_char('\n');
}

__attribute__((noreturn)) static void finish(int code) {
    flush();
    sys_call3(1, code, 0, 0);
    for (;;) {}
}

/* Keeps a value from being folded at compile time. */
static u32 opaque(u32 v) {
    __asm__ volatile("" : "+r"(v));
    return v;
}

void* memcpy(void* d, const void* s, unsigned n) {
    u8* dp = (u8*)d;
    const u8* sp = (const u8*)s;
    while (n--) *dp++ = *sp++;
    return d;
}
void* memmove(void* d, const void* s, unsigned n) {
    u8* dp = (u8*)d;
    const u8* sp = (const u8*)s;
    if (dp < sp) while (n--) *dp++ = *sp++;
    else { dp += n; sp += n; while (n--) *--dp = *--sp; }
    return d;
}
void* memset(void* d, int v, unsigned n) {
    u8* dp = (u8*)d;
    while (n--) *dp++ = (u8)v;
    return d;
}
int memcmp(const void* a, const void* b, unsigned n) {
    const u8* x = (const u8*)a;
    const u8* y = (const u8*)b;
    for (; n; --n, ++x, ++y) if (*x != *y) return *x - *y;
    return 0;
}

int main(void);
void _start(void) { finish(main()); }

#endif
