/* Every soft-float routine of the compiler's helper library over special operands: signed
 * zeros, infinities, NaNs, subnormals, the extreme normals and rounding ties; then a hashed
 * sweep of pseudo-random operands. Results are bit patterns, except that any NaN prints as
 * "nan" (payloads are not part of the contract), except for the multiply and divide, which
 * run as host hooks that keep the library's choice of NaN. Each part is a function of its own: a Thumb
 * function past 2 KiB would close its loops with BL used as a far jump, which the translation
 * does not follow. */
#include "diff.h"

/* The helpers are called by name, so each operation runs the library routine rather than being
   folded or emitted inline. */
double __aeabi_dadd(double, double);
double __aeabi_dsub(double, double);
double __aeabi_drsub(double, double);
double __aeabi_dmul(double, double);
double __aeabi_ddiv(double, double);
double __aeabi_dneg(double);
int __aeabi_dcmpeq(double, double);
int __aeabi_dcmplt(double, double);
int __aeabi_dcmple(double, double);
int __aeabi_dcmpge(double, double);
int __aeabi_dcmpgt(double, double);
int __aeabi_dcmpun(double, double);
float __aeabi_fadd(float, float);
float __aeabi_fsub(float, float);
float __aeabi_frsub(float, float);
float __aeabi_fmul(float, float);
float __aeabi_fdiv(float, float);
float __aeabi_fneg(float);
int __aeabi_fcmpeq(float, float);
int __aeabi_fcmplt(float, float);
int __aeabi_fcmple(float, float);
int __aeabi_fcmpge(float, float);
int __aeabi_fcmpgt(float, float);
int __aeabi_fcmpun(float, float);
int __aeabi_d2iz(double);
unsigned __aeabi_d2uiz(double);
long long __aeabi_d2lz(double);
unsigned long long __aeabi_d2ulz(double);
float __aeabi_d2f(double);
double __aeabi_f2d(float);
int __aeabi_f2iz(float);
unsigned __aeabi_f2uiz(float);
long long __aeabi_f2lz(float);
unsigned long long __aeabi_f2ulz(float);
double __aeabi_i2d(int);
double __aeabi_ui2d(unsigned);
double __aeabi_l2d(long long);
double __aeabi_ul2d(unsigned long long);
float __aeabi_i2f(int);
float __aeabi_ui2f(unsigned);
float __aeabi_l2f(long long);
float __aeabi_ul2f(unsigned long long);

typedef union { double d; u64 u; } Dbl;
typedef union { float f; u32 u; } Flt;

/* The empty asm with "+r" hides the bits from the optimiser, so calls on constant operands are not
   evaluated at compile time; fv gets the same effect through opaque. */
static double dv(u64 u) { Dbl x; x.u = u; __asm__ volatile("" : "+r"(x.u)); return x.d; }
static u64 db(double d) { Dbl x; x.d = d; return x.u; }
static float fv(u32 u) { Flt x; x.u = opaque(u); return x.f; }
static u32 fb(float f) { Flt x; x.f = f; return x.u; }

/* A value is NaN exactly when its magnitude bits exceed infinity's pattern. For example,
   0xFFF0000000000001 masks to 0x7FF0000000000001, which is above 0x7FF0000000000000 and so a NaN,
   while −inf masks to exactly that pattern and is not. */
static int dnan(u64 u) { return (u & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull; }
static int fnan(u32 u) { return (u & 0x7FFFFFFFu) > 0x7F800000u; }

/* There is a single noinline copy for all calls; it prints a space, then either the hex bits or
   "nan". */
__attribute__((noinline)) static void out_d(double d) {
    u64 u = db(d);
    put_char(' ');
    if (dnan(u)) put_str("nan"); else put_hex64(u);
}
__attribute__((noinline)) static void out_f(float f) {
    u32 u = fb(f);
    put_char(' ');
    if (fnan(u)) put_str("nan"); else put_hex(u);
}

/* The 26 entries give 676 "d" lines in doubles(); kFloat holds float values of the same kinds in
   the same order. */
static const u64 kDouble[] = {
    0x0000000000000000ull, 0x8000000000000000ull,                          /* +0, -0 */
    0x7FF0000000000000ull, 0xFFF0000000000000ull,                          /* +inf, -inf */
    0x7FF8000000000000ull, 0xFFF0000000000001ull,                          /* quiet, signalling NaN */
    0x0000000000000001ull, 0x800FFFFFFFFFFFFFull, 0x0008000000000000ull,   /* subnormals */
    0x0010000000000000ull, 0x0010000000000001ull, 0x7FEFFFFFFFFFFFFFull,   /* extreme normals */
    0x7FE0000000000000ull, 0x0360000000000000ull,                          /* 2^1023, 2^-969 */
    0x3FF0000000000000ull, 0xBFF0000000000000ull, 0x3FF0000000000001ull,   /* 1, -1, 1 + ulp */
    0x3FEFFFFFFFFFFFFFull, 0x3CA0000000000000ull, 0x3C90000000000000ull,   /* 1 - ulp/2, 2^-53, 2^-54 */
    0x3FF8000000000000ull, 0x4008000000000000ull, 0xC01C000000000000ull,   /* 1.5, 3, -7 */
    0x3FB999999999999Aull, 0x4340000000000001ull, 0xC3E0000000000000ull,   /* 0.1, 2^54 + 4, -2^63 */
};
static const u32 kFloat[] = {
    0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFF800001u,
    0x00000001u, 0x807FFFFFu, 0x00400000u, 0x00800000u, 0x00800001u, 0x7F7FFFFFu,
    0x7F000000u, 0x0C000000u, 0x3F800000u, 0xBF800000u, 0x3F800001u, 0x3F7FFFFFu,
    0x33800000u, 0x33000000u, 0x3FC00000u, 0x40400000u, 0xC0E00000u, 0x3DCCCCCDu,
    0x4B800001u, 0xDF000000u,
};
/* Integers around the float and double precision limits and the ranges' ends. */
static const u64 kInt[] = {
    0, 1, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFF80000000ull,
    16777217, 16777219, 33554435, 0xFFFFFFFFFEFFFFFFull, 0x20000000000001ull, 0x20000000000003ull,
    0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x0123456789ABCDEFull, 0xFFFFFFFF00000001ull,
    0x8000000000000400ull, 0x8000000000000401ull, 0x00000000FFFFFF80ull,
};
/* Values to convert to integers: truncation, the ranges' edges just inside and outside. */
static const u64 kToInt[] = {
    0x41DFFFFFFFE00000ull, 0x41DFFFFFFFFFFFFFull, 0x41E0000000000000ull, 0xC1E0000000000000ull,
    0xC1E00000001FFFFFull, 0xC1E0000000200000ull, 0x41EFFFFFFFFFFFFFull, 0x41F0000000000000ull,
    0xBFEFFFFFFFFFFFFFull, 0x43DFFFFFFFFFFFFFull, 0x43E0000000000000ull, 0x43EFFFFFFFFFFFFFull,
    0x43F0000000000000ull, 0xC3E0000000000001ull, 0x4024666666666666ull, 0xC024666666666666ull,
};

/* COUNT works only on true arrays, not on pointers. */
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

__attribute__((noinline)) static void doubles(void) {
    for (unsigned i = 0; i < COUNT(kDouble); ++i) {
        for (unsigned j = 0; j < COUNT(kDouble); ++j) {
            double a = dv(kDouble[i]), b = dv(kDouble[j]);
            put_str("d");
            out_d(__aeabi_dadd(a, b));
            out_d(__aeabi_dsub(a, b));
            out_d(__aeabi_drsub(a, b));
            out_d(__aeabi_dmul(a, b));
            out_d(__aeabi_ddiv(a, b));
            put_char(' ');
            /* The six comparison results are packed into bits 0 to 5 as eq, lt, le, ge, gt and un.
               For example, 1 against 3 gives 2+4=6, equal operands give 1+4+8=13, and any NaN
               operand gives only 32. */
            put_dec(__aeabi_dcmpeq(a, b) | __aeabi_dcmplt(a, b) << 1 | __aeabi_dcmple(a, b) << 2 |
                    __aeabi_dcmpge(a, b) << 3 | __aeabi_dcmpgt(a, b) << 4 | __aeabi_dcmpun(a, b) << 5);
            put_char('\n');
        }
    }
}

__attribute__((noinline)) static void floats(void) {
    for (unsigned i = 0; i < COUNT(kFloat); ++i) {
        for (unsigned j = 0; j < COUNT(kFloat); ++j) {
            float a = fv(kFloat[i]), b = fv(kFloat[j]);
            put_str("f");
            out_f(__aeabi_fadd(a, b));
            out_f(__aeabi_fsub(a, b));
            out_f(__aeabi_frsub(a, b));
            out_f(__aeabi_fmul(a, b));
            out_f(__aeabi_fdiv(a, b));
            put_char(' ');
            put_dec(__aeabi_fcmpeq(a, b) | __aeabi_fcmplt(a, b) << 1 | __aeabi_fcmple(a, b) << 2 |
                    __aeabi_fcmpge(a, b) << 3 | __aeabi_fcmpgt(a, b) << 4 | __aeabi_fcmpun(a, b) << 5);
            put_char('\n');
        }
    }
}

/* NaN inputs give unspecified integers; the other lines hold every conversion's result. */
__attribute__((noinline)) static void conversions(void) {
    /* kDouble and kToInt are walked as one sequence of 26+16=42 inputs, where the index past
       kDouble selects from kToInt. */
    for (unsigned i = 0; i < COUNT(kDouble) + COUNT(kToInt); ++i) {
        u64 u = i < COUNT(kDouble) ? kDouble[i] : kToInt[i - COUNT(kDouble)];
        double d = dv(u);
        put_str("d2");
        out_d(__aeabi_dneg(d));
        out_f(__aeabi_d2f(d));
        if (!dnan(u)) {
            put_char(' '); put_hex((u32)__aeabi_d2iz(d));
            put_char(' '); put_hex(__aeabi_d2uiz(d));
            put_char(' '); put_hex64((u64)__aeabi_d2lz(d));
            put_char(' '); put_hex64(__aeabi_d2ulz(d));
        }
        put_char('\n');
    }
    for (unsigned i = 0; i < COUNT(kFloat); ++i) {
        float f = fv(kFloat[i]);
        put_str("f2");
        out_f(__aeabi_fneg(f));
        out_d(__aeabi_f2d(f));
        /* The NaN test uses the table's raw bits, not a round trip through the float. */
        if (!fnan(kFloat[i])) {
            put_char(' '); put_hex((u32)__aeabi_f2iz(f));
            put_char(' '); put_hex(__aeabi_f2uiz(f));
            put_char(' '); put_hex64((u64)__aeabi_f2lz(f));
            put_char(' '); put_hex64(__aeabi_f2ulz(f));
        }
        put_char('\n');
    }
    for (unsigned i = 0; i < COUNT(kInt); ++i) {
        u64 v = kInt[i];
        /* This hides v so that the eight conversions run on a value unknown at compile time. */
        __asm__ volatile("" : "+r"(v));
        put_str("i2");
        /* Each value is fed both as its low word (signed and unsigned) and as all 64 bits. For
           example, 0xFFFFFFFF80000000 gives −2^31 as int, 0x80000000 as unsigned, −2^31 as long
           long, and 2^64−2^31 as unsigned long long. */
        out_d(__aeabi_i2d((int)(u32)v));
        out_d(__aeabi_ui2d((u32)v));
        out_d(__aeabi_l2d((long long)v));
        out_d(__aeabi_ul2d(v));
        out_f(__aeabi_i2f((int)(u32)v));
        out_f(__aeabi_ui2f((u32)v));
        out_f(__aeabi_l2f((long long)v));
        out_f(__aeabi_ul2f(v));
        put_char('\n');
    }
}

/* The same operations as the compiler emits them for C operators and comparisons. */
__attribute__((noinline)) static void operators(void) {
    double acc = 0;
    float facc = 0;
    int order = 0;
    for (unsigned i = 0; i < COUNT(kDouble); ++i) {
        /* b comes from index (i*7+3)%26; i=0 pairs +0 with −inf, and i=5 pairs with index 12. */
        double a = dv(kDouble[i]), b = dv(kDouble[(i * 7 + 3) % COUNT(kDouble)]);
        if (a < b) order += 1;
        if (a <= b) order += 2;
        if (a == b) order += 4;
        if (a > b) order += 8;
        /* a != a holds only for a NaN. */
        if (a != a) order += 16;
        double r = a * b + a / b - (double)(float)a;
        /* r - r is 0 only for a finite r, so infinities and NaNs never enter acc. */
        if (r - r == 0) acc = acc * 0.5 + r;
        /* fb2 comes from the compiler's own double-to-float conversion of b. */
        float fa = fv(kFloat[i % COUNT(kFloat)]), fb2 = (float)b;
        if (fa < fb2) order += 32;
        /* (float)(int)(i*3) adds an int-to-float conversion to the float expression. */
        float fr = fa * fb2 - fa / 3.0f + (float)(int)(i * 3);
        if (fr - fr == 0) facc = facc * 0.25f + fr;
    }
    put_str("ops");
    out_d(acc);
    out_f(facc);
    put_char(' ');
    put_dec(order);
    put_char('\n');
}

/* NaN operands of every kind against each other and against infinities, zeros and numbers. */
static const u64 kNan[] = {
    0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF0000000000001ull, 0xFFF0000080000000ull,
    0x7FF4000000000000ull, 0x7FFFFFFFFFFFFFFFull, 0xFFFABCDE12345678ull, 0x7FF0000000000000ull,
    0xFFF0000000000000ull, 0x0000000000000000ull, 0x8000000000000000ull, 0x3FF0000000000000ull,
    0x800FFFFFFFFFFFFFull,
};

/* Raw bits are printed here, not "nan", so that the NaN each mul and div returns for the 13×13
   operand pairs is compared exactly. */
__attribute__((noinline)) static void nan_bits(void) {
    for (unsigned i = 0; i < COUNT(kNan); ++i) {
        put_str("nan");
        for (unsigned j = 0; j < COUNT(kNan); ++j) {
            double a = dv(kNan[i]), b = dv(kNan[j]);
            put_char(' '); put_hex64(db(__aeabi_dmul(a, b)));
            put_char('/'); put_hex64(db(__aeabi_ddiv(a, b)));
        }
        put_char('\n');
    }
}

/* There is one global linear congruential state starting at 12345, so the order of next() calls
   across sweep fixes every operand. */
static u32 g_seed = 12345;
static u32 next(void) { return g_seed = g_seed * 1103515245u + 12345u; }

/* Random bit patterns, exponents biased to the interesting ends. */
static u64 random_double(void) {
    u64 u = (u64)next() << 32 | next();
    /* pick is the top four bits, 0..15. Values 0–2 give a subnormal, 3–4 the lowest normal
       exponent, and 5–6 exponent 0x7FD near the top. Values 7–11 keep one exponent bit under
       0x3FE, giving [0.5, 2), and 12–15 leave all 64 bits random. */
    u32 pick = next() >> 28;
    if (pick < 3) u &= 0x800FFFFFFFFFFFFFull;                    /* subnormal */
    else if (pick < 5) u = (u & 0x800FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    else if (pick < 7) u = (u & 0x800FFFFFFFFFFFFFull) | 0x7FD0000000000000ull;
    else if (pick < 12) u = (u & 0x801FFFFFFFFFFFFFull) | 0x3FE0000000000000ull;
    return u;
}

/* mix depends on the order of values, so the same results in another order give a different hash. */
static u32 mix(u32 h, u32 v) { return (h ^ v) * 0x01000193u + (v >> 7); }
static u32 mix_d(u32 h, double d) {
    u64 u = db(d);
    /* All NaNs hash alike, matching the "nan" printing that ignores payloads. */
    if (dnan(u)) u = 0x7FF8000000000000ull;
    return mix(mix(h, (u32)u), (u32)(u >> 32));
}
static u32 mix_f(u32 h, float f) {
    u32 u = fb(f);
    return mix(h, fnan(u) ? 0x7FC00000u : u);
}

__attribute__((noinline)) static void sweep(void) {
    /* hd collects double results, hf collects float results, and hc collects comparisons and
       integer conversions. */
    u32 hd = 0, hf = 0, hc = 0;
    /* Each iteration draws a fixed number of values, so changing the count or any call order
       changes all three hashes. */
    for (int i = 0; i < 3000; ++i) {
        double a = dv(random_double()), b = dv(random_double());
        hd = mix_d(hd, __aeabi_dadd(a, b));
        hd = mix_d(hd, __aeabi_dsub(a, b));
        hd = mix_d(hd, __aeabi_dmul(a, b));
        hd = mix_d(hd, __aeabi_ddiv(a, b));
        /* The comparison is folded into a value from 0 to 3, where lt adds 1 and eq adds 2. */
        hc = mix(hc, (u32)__aeabi_dcmplt(a, b) + 2u * (u32)__aeabi_dcmpeq(a, b));
        /* fb3 is a raw random 32-bit pattern, so it may be a NaN, infinity or subnormal. */
        float fa = __aeabi_d2f(a), fb3 = fv(next());
        hf = mix_f(hf, fa);
        hf = mix_f(hf, __aeabi_fadd(fa, fb3));
        hf = mix_f(hf, __aeabi_fmul(fa, fb3));
        /* Here the operands are reversed, dividing the random float by the converted one. */
        hf = mix_f(hf, __aeabi_fdiv(fb3, fa));
        hd = mix_d(hd, __aeabi_f2d(fb3));
        /* Shifting the first draw left by 0 to 31 bits before the OR spreads n over many
           magnitudes. */
        u64 n = (u64)next() << (next() & 31) | next();
        /* Only bits 20 to 51 of the converted double reach the hash. */
        hc = mix(hc, (u32)(db(__aeabi_l2d((long long)n)) >> 20));
        hc = mix(hc, fb(__aeabi_ul2f(n)));
    }
    put_str("sweep "); put_hex(hd); put_char(' '); put_hex(hf); put_char(' '); put_hex(hc); put_char('\n');
}

/* The order of these calls sets the order of the output sections. */
int main(void) {
    doubles();
    floats();
    conversions();
    operators();
    nan_bits();
    sweep();
    flush();
    return 0;
}
