/* Two overlays that share one address range, loaded in turn by a hooked loader; each calls back
   into the main program. A second hook replaces a function outright. */
#include "diff.h"
#define OV_MAX 0x2000
/* Reserved images of the two overlays, filled in once they are linked. */
__attribute__((section(".ov1"), aligned(4), used)) const u8 ov1_image[OV_MAX] = {0};
__attribute__((section(".ov2"), aligned(4), used)) const u8 ov2_image[OV_MAX] = {0};
/* Where an overlay runs: writable and executable memory of its own. */
__asm__(".section .ovarea,\"awx\",%nobits\n.balign 32\n.global ov_area\nov_area: .space 0x2000\n.previous\n");
extern u8 ov_area[OV_MAX];

struct ov_header { u32 magic; int (*entry)(int); };

__attribute__((noinline)) int main_helper(int x) { return x * 7 + 1; }
__attribute__((noinline)) void load_overlay(int id) {
    memcpy(ov_area, id == 1 ? ov1_image : ov2_image, OV_MAX);
}
__attribute__((noinline)) u32 sum_bytes(const u8* p, u32 n) {
    u32 s = 0;
    for (u32 i = 0; i < n; ++i) s = s * 31 + p[i];
    return s;
}

int main(void) {
    static const int order[] = {1, 2, 1, 2};
    u32 acc = 0;
    for (int i = 0; i < 4; ++i) {
        load_overlay(order[i]);
        const struct ov_header* h = (const struct ov_header*)ov_area;
        u32 v[3] = {(u32)order[i], h->magic, (u32)h->entry(i + 3)};
        line("overlay", 3, v);
        acc += v[2];
    }
    u32 s = sum_bytes((const u8*)"resident overlays", 17);
    line("sum", 1, &s);
    return (int)(acc & 0x7F);
}
