// The double multiply and divide of the helper library, on the host. Finite operands go
// through the host's IEEE double arithmetic (round to nearest even, subnormals kept), which is
// what the library computes; NaN results follow the library's own choice of operand.
#include "kiln/soft_float.h"

#include <string.h>

namespace kiln {

namespace {

constexpr uint64_t kSign = 0x8000000000000000ull;
constexpr uint64_t kExp = 0x7FF0000000000000ull;
// The library makes a NaN quiet by setting these bits of the operand it returns.
constexpr uint64_t kQuiet = 0x7FF8000000000000ull;

bool is_nan(uint64_t u) { return (u & ~kSign) > kExp; }
bool is_inf(uint64_t u) { return (u & ~kSign) == kExp; }
bool is_zero(uint64_t u) { return (u & ~kSign) == 0; }

double to_double(uint64_t u) {
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
}

uint64_t to_bits(double d) {
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}

uint64_t arg(const Cpu& c, int first) { return uint64_t(c.r[first + 1]) << 32 | c.r[first]; }

void set_result(Cpu& c, uint64_t v) {
    c.r[0] = uint32_t(v);
    c.r[1] = uint32_t(v >> 32);
}

uint64_t soft_dmul(uint64_t a, uint64_t b) {
    if (is_nan(a)) return a | kQuiet;
    if (is_nan(b)) return b | kQuiet;
    // 0 x inf: the infinity, made quiet.
    if (is_zero(a) && is_inf(b)) return b | kQuiet;
    if (is_inf(a) && is_zero(b)) return a | kQuiet;
    return to_bits(to_double(a) * to_double(b));
}

uint64_t soft_ddiv(uint64_t a, uint64_t b) {
    // inf or NaN over inf or NaN, NaN over anything, 0 / 0: the dividend, made quiet.
    if ((a & kExp) == kExp && (b & kExp) == kExp) return a | kQuiet;
    if (is_nan(a)) return a | kQuiet;
    if (is_nan(b)) return b | kQuiet;
    if (is_zero(a) && is_zero(b)) return a | kQuiet;
    return to_bits(to_double(a) / to_double(b));
}

}  // namespace

void hle_aeabi_dmul(Cpu& c, GuestFn) { set_result(c, soft_dmul(arg(c, 0), arg(c, 2))); }
void hle_aeabi_ddiv(Cpu& c, GuestFn) { set_result(c, soft_ddiv(arg(c, 0), arg(c, 2))); }

}  // namespace kiln
