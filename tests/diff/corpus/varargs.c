/* A printf-style formatter: variadic arguments of every type (int, unsigned, 64-bit, double,
 * char, strings, pointers), width, precision and flags, va_copy to walk the list twice, and
 * long argument lists that spill onto the stack at odd and even word offsets. */
#include <stdarg.h>

#include "diff.h"

typedef struct {
    char* p;
    char* end;
    int n;
} Out;

/* Stores a character only while room remains, but counts it either way, so vformat returns the
   full untruncated length even when the buffer is full or null. */
static void emit(Out* o, char ch) {
    if (o->p < o->end) *o->p++ = ch;
    ++o->n;
}

static void emit_padded(Out* o, const char* s, int len, int width, int left, char pad) {
    /* With zero padding the sign goes before the zeros and counts toward the width: "-42" at width
       5 gives "-0042", not "00-42". */
    if (!left && pad == '0' && len > 0 && (*s == '-' || *s == '+')) {
        emit(o, *s++);
        --len;
        --width;
    }
    if (!left) for (int i = len; i < width; ++i) emit(o, pad);
    for (int i = 0; i < len; ++i) emit(o, s[i]);
    /* A left-justified field is always padded with spaces after the text, never with zeros. */
    if (left) for (int i = len; i < width; ++i) emit(o, ' ');
}

/* Writes the digits most significant first and returns how many, with no terminator. The do-while
   makes 0 come out as "0". Twenty-four places hold the 22 octal digits of the largest u64. */
static int utoa(char* buf, u64 v, unsigned base, int upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];
    int n = 0;
    do { tmp[n++] = digits[v % base]; v /= base; } while (v);
    for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    return n;
}

/* Fixed-point text of a double: rounding to the precision, huge values in exponent form. */
static int ftoa(char* buf, double v, int prec, int plus) {
    int n = 0;
    typedef union { double d; u64 u; } Bits;
    Bits b;
    b.d = v;
    /* The sign is read from the bit pattern rather than compared, so -0.0 also gets a '-'. */
    if (b.u >> 63) { buf[n++] = '-'; v = -v; }
    else if (plus) buf[n++] = '+';
    /* Only NaN compares unequal to itself. */
    if (v != v) { buf[0] = 'n'; buf[1] = 'a'; buf[2] = 'n'; return 3; }
    /* Past 2^64 (about 1.84e19) the whole part no longer fits a u64. The value is divided down
       below 10, printed at the same precision, and then 'e' and the count of divisions are added. */
    if (v > 1.8e19) {
        int e = 0;
        while (v >= 10.0) { v /= 10.0; ++e; }
        n += ftoa(buf + n, v, prec, 0);
        buf[n++] = 'e';
        return n + utoa(buf + n, (u64)e, 10, 0);
    }
    /* Adds half a unit of the last printed place before truncating. For %.0f of 0.5: 0.5 + 0.5 =
       1.0, which prints "1". */
    double round = 0.5;
    for (int i = 0; i < prec; ++i) round /= 10.0;
    v += round;
    u64 whole = (u64)v;
    n += utoa(buf + n, whole, 10, 0);
    if (prec > 0) {
        buf[n++] = '.';
        double frac = v - (double)whole;
        /* Each fractional digit comes from multiplying the remainder by 10 and cutting off its
           integer part. */
        for (int i = 0; i < prec; ++i) {
            frac *= 10.0;
            int d = (int)frac;
            buf[n++] = (char)('0' + d);
            frac -= d;
        }
    }
    return n;
}

/* prec -1 means no precision was given. longs counts 'l' letters, and two or more select 64-bit
   slots. */
typedef struct {
    int left, plus, width, prec, longs;
    char pad, conv;
} Spec;

/* One conversion, the list passed by address as vprintf implementations do. Kept apart from
 * the parser so that no Thumb function grows past the reach of its branches. */
static void convert(Out* o, const Spec* sp, va_list* ap) {
    char buf[400];
    int len = 0;
    switch (sp->conv) {
    case 'd': case 'i': {
        /* A single 'l' still reads an int slot; only "ll" takes a 64-bit one. */
        s64 v = sp->longs >= 2 ? va_arg(*ap, s64) : (s64)va_arg(*ap, int);
        /* Negating in unsigned arithmetic handles the most negative value: 0x8000000000000000
           prints as 9223372036854775808. */
        if (v < 0) { buf[len++] = '-'; len += utoa(buf + len, 0 - (u64)v, 10, 0); }
        else { if (sp->plus) buf[len++] = '+'; len += utoa(buf + len, (u64)v, 10, 0); }
        break;
    }
    case 'u': case 'x': case 'X': case 'o': {
        u64 v = sp->longs >= 2 ? va_arg(*ap, u64) : (u64)va_arg(*ap, unsigned);
        len = utoa(buf, v, sp->conv == 'u' ? 10 : sp->conv == 'o' ? 8 : 16, sp->conv == 'X');
        break;
    }
    case 'p':
        buf[0] = '0'; buf[1] = 'x';
        /* The pointer goes through u32, so it prints as at most 8 hex digits with no zero padding. */
        len = 2 + utoa(buf + 2, (u64)(u32)va_arg(*ap, void*), 16, 0);
        break;
    case 'c': buf[0] = (char)va_arg(*ap, int); len = 1; break;
    case 'f': len = ftoa(buf, va_arg(*ap, double), sp->prec < 0 ? 6 : sp->prec, sp->plus); break;
    case 's': {
        const char* s = va_arg(*ap, const char*);
        if (!s) s = "(null)";
        while (s[len] && (sp->prec < 0 || len < sp->prec)) ++len;
        emit_padded(o, s, len, sp->width, sp->left, ' ');
        return;
    }
    /* Any other character, "%%" included, prints as itself. */
    default: buf[0] = sp->conv; len = 1; break;
    }
    /* The '0' flag only affects integer conversions; %f, %c and %p are always padded with spaces. */
    emit_padded(o, buf, len, sp->width, sp->left, sp->conv == 'f' || sp->conv == 'c' || sp->conv == 'p' ? ' ' : sp->pad);
}

static int vformat(char* dst, int cap, const char* fmt, va_list ap) {
    /* One byte is kept back for the terminator. With cap 0, p equals end, so nothing is ever
       written and only the count advances. */
    Out o = {dst, dst + (cap > 0 ? cap - 1 : 0), 0};
    va_list args;
    va_copy(args, ap);
    while (*fmt) {
        if (*fmt != '%') { emit(&o, *fmt++); continue; }
        ++fmt;
        /* These defaults mean a '%' at the very end of fmt prints a single '%'. */
        Spec sp = {0, 0, 0, -1, 0, ' ', '%'};
        for (;; ++fmt) {
            if (*fmt == '-') sp.left = 1;
            else if (*fmt == '+') sp.plus = 1;
            else if (*fmt == '0') sp.pad = '0';
            else break;
        }
        if (*fmt == '*') {
            sp.width = va_arg(args, int);
            ++fmt;
            /* A negative '*' width means left-justify at its absolute value. */
            if (sp.width < 0) { sp.left = 1; sp.width = -sp.width; }
        }
        while (*fmt >= '0' && *fmt <= '9') sp.width = sp.width * 10 + (*fmt++ - '0');
        if (*fmt == '.') {
            ++fmt;
            sp.prec = 0;
            if (*fmt == '*') { sp.prec = va_arg(args, int); ++fmt; }
            while (*fmt >= '0' && *fmt <= '9') sp.prec = sp.prec * 10 + (*fmt++ - '0');
        }
        while (*fmt == 'l') { ++sp.longs; ++fmt; }
        /* 'h' and "hh" are skipped, since short and char arguments arrive promoted to int. */
        if (*fmt == 'h') { ++fmt; if (*fmt == 'h') ++fmt; }
        if (*fmt) sp.conv = *fmt++;
        convert(&o, &sp, &args);
    }
    va_end(args);
    if (cap > 0) *o.p = 0;
    /* Returns the length the whole output needs, not what fit: small (cap 8) holds "truncat" while
       n is the full length. */
    return o.n;
}

static int format(char* dst, int cap, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vformat(dst, cap, fmt, ap);
    va_end(ap);
    return n;
}

/* Measures with one copy of the list, then formats with the original into a buffer of
 * exactly that size: the two walks must see the same arguments. */
static void print(const char* fmt, ...) {
    va_list ap, count;
    va_start(ap, fmt);
    va_copy(count, ap);
    /* A null buffer with cap 0 only measures. */
    int need = vformat(0, 0, fmt, count);
    va_end(count);
    char buf[1024];
    /* If the output exceeds 1024, buf keeps the first 1023 characters while n still matches need. */
    int n = vformat(buf, need + 1 < (int)sizeof buf ? need + 1 : (int)sizeof buf, fmt, ap);
    va_end(ap);
    put_dec(n);
    put_str(n == need ? ": " : " (count differs): ");
    put_str(buf);
    put_char('\n');
}

/* Sums a list of (type, value) pairs ended by 0, mixing 32-bit, 64-bit and double slots. */
static double sum_tagged(int first, ...) {
    va_list ap;
    va_start(ap, first);
    double total = 0;
    /* Tag 0 ends the list; 1 is an int, 2 an s64, 3 a double, and any other tag a u32 that counts
       half. For main's call: 10 + 1e12 + 0.125 + 3.5 - 3 - 1e10 - 5 = 990000000005.625. */
    for (int tag = first; tag; tag = va_arg(ap, int)) {
        if (tag == 1) total += va_arg(ap, int);
        else if (tag == 2) total += (double)va_arg(ap, s64);
        else if (tag == 3) total += va_arg(ap, double);
        else total += (double)va_arg(ap, u32) * 0.5;
    }
    va_end(ap);
    return total;
}

/* Two walks through one list at once, the copy taken half way. */
static u32 interleave(int n, ...) {
    va_list ap, rest;
    va_start(ap, n);
    /* Skips the first n/2 values (4 of 9), so both walks start at the fifth. */
    for (int i = 0; i < n / 2; ++i) (void)va_arg(ap, u64);
    va_copy(rest, ap);
    u32 h = 0;
    for (int i = n / 2; i < n; ++i) h = h * 33 + (u32)va_arg(rest, u64);
    va_end(rest);
    /* ap has stayed where rest was copied, so it reads the same five values again, now taking
       their high halves. */
    for (int i = n / 2; i < n; ++i) h = h * 7 + (u32)(va_arg(ap, u64) >> 32);
    va_end(ap);
    return h;
}

int main(void) {
    static const char* names[] = {"alpha", "beta", 0};
    /* (int)0x80000000 exercises the most negative int through the unsigned negation. */
    print("int %d %i %+d %5d|%-5d|%05d %d", 0, -1, 42, 7, 7, -42, (int)0x80000000);
    print("unsigned %u %x %X %o %08x", 4000000000u, 0xDEADBEEFu, 0xCAFEu, 8u, 0xABu);
    print("long %lld %llu %llx %lld %+lld", -1234567890123ll, 18446744073709551615ull,
          0x0123456789ABCDEFull, (s64)0x8000000000000000ull, 5ll);
    print("double %f %.2f %.0f %10.3f|%-10.1f|%f %f", 3.14159265358979, -2.675, 0.5, 1e6 / 7, -0.25,
          1e300, 1.0 / 3);
    print("mixed %d %lld %f %c %s %llx %u %.3f %s", 1, 2ll, 3.5, 'x', names[0], 0xFFull << 40, 6u, 7.0625,
          names[2]);
    print("strings [%s] [%8s] [%-8s] [%.2s] [%*s] [%-*s]", names[1], "ab", "cd", "efgh", 6, "ij", 4, "k");
    print("pointer %p char %c%c%c percent %%", (void*)names, 'o', 'k', '!');
    print("stack %d %d %d %d %d %d %d %d %d %d %d %d %lld %f %d %lld %f %d %f %lld", 1, 2, 3, 4, 5, 6, 7, 8,
          9, 10, 11, 12, 13ll, 14.5, 15, 16ll, 17.25, 18, 19.125, -20ll);
    print("odd %d %f %d %lld %d %f %lld %d", 1, 2.5, 3, 4ll, 5, 6.75, 7ll, 8);
    /* Each star takes its int before the value: %*.*f reads width 9, precision 2, then -1.005. */
    print("star %*d|%-*d|%.*f|%*.*f", 6, 42, 6, 42, 3, 2.0 / 3, 9, 2, -1.005);
    double t = sum_tagged(1, 10, 2, 1000000000000ll, 3, 0.125, 4, 7u, 1, -3, 3, -1e10, 2, -5ll, 0);
    print("tagged %f", t);
    print("copy %x", interleave(9, 1ull, 2ull, 0x300000003ull, 0x400000004ull, 0x500000005ull,
                                0x600000006ull, 0x700000007ull, 0x800000008ull, 0xF00000009ull));
    char small[8];
    /* The output is cut to 7 characters plus the terminator, but n is the full length. */
    int n = format(small, sizeof small, "%s-%d-%f", "truncated", 123, 4.5);
    put_str("small "); put_dec(n); put_char(' '); put_str(small); put_char('\n');
    flush();
    return 0;
}
