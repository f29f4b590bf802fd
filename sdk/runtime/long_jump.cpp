// setjmp and longjmp of the guest on the host (see kiln/long_jump.h).
#include "kiln/long_jump.h"

#include <map>

#include "kiln/runtime.h"

namespace kiln {

namespace {

// r4-r11, ip, sp, lr, in this order from the buffer's start.
constexpr uint32_t kSaved = 11;

struct Point {
    JumpPoint jump;
    uint32_t lr;  // the calling function's return address, told apart from a later frame there
    LeaveLoop* loops;
};

// Guest buffer address -> the jump point of the setjmp call that filled it last.
std::map<uint32_t, Point> g_points;

bool running(const Point& p) {
    for (const GuestFrame* f = g_guest_frame; f; f = f->up)
        if (f == p.jump.frame && f->lr == p.lr) return true;
    return false;
}

}  // namespace

void hle_setjmp(Cpu& c, GuestFn) {
    uint32_t buf = c.r[0];
    for (uint32_t i = 0; i < kSaved; ++i) wr32(buf + 4 * i, c.r[4 + i]);
    JumpPoint* point = g_setjmp_point;
    g_setjmp_point = nullptr;
    if (point && point->frame) g_points[buf] = Point{*point, point->frame->lr, leave_loops()};
    else g_points.erase(buf);
    c.r[0] = 0;
}

void hle_longjmp(Cpu& c, GuestFn) {
    uint32_t buf = c.r[0], value = c.r[1];
    auto it = g_points.find(buf);
    if (it == g_points.end())
        guest_stop(kGuestFault, "[guest] longjmp to 0x%08X: no direct setjmp call filled it\n", buf);
    if (!running(it->second))
        guest_stop(kGuestFault, "[guest] longjmp to 0x%08X: the function that called setjmp has returned\n", buf);
    for (uint32_t i = 0; i < kSaved; ++i) c.r[4 + i] = rd32(buf + 4 * i);
    c.r[0] = value ? value : 1;
    // The frames left behind may end without their destructors, which would unlink them.
    g_guest_frame = it->second.jump.frame;
    set_leave_loops(it->second.loops);
    longjmp(it->second.jump.buf, 1);
}

}  // namespace kiln
