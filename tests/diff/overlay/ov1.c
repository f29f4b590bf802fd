/* Overlay 1: a Thumb entry that calls an ARM function of its own, which calls main. */
typedef unsigned int u32;
int main_helper(int);

__attribute__((target("arm"), noinline)) int ov1_arm(int x) { return main_helper(x) * 2 + 5; }
__attribute__((target("thumb"), noinline)) int ov1_entry(int x) { return ov1_arm(x) ^ 0x100; }

const struct { u32 magic; int (*entry)(int); } ov_header __attribute__((section(".ovhdr"), used)) = {
    0x4F563031u, ov1_entry};
