/* Overlay 2, at the same address as overlay 1: a Thumb loop that calls main for each step. */
typedef unsigned int u32;
int main_helper(int);

__attribute__((target("thumb"), noinline)) int ov2_entry(int x) {
    int r = 0;
    for (int i = 0; i < x; ++i) r += main_helper(i);
    return r;
}

const struct { u32 magic; int (*entry)(int); } ov_header __attribute__((section(".ovhdr"), used)) = {
    0x4F563032u, ov2_entry};
