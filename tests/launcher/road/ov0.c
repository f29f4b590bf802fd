/* Overlay 0: a Thumb entry over an ARM loop that calls back into the main program. */
typedef unsigned int u32;
u32 scale(u32 v);

__attribute__((target("arm"), noinline)) u32 ov0_fold(const u32* t, int n) {
    u32 acc = 0x811C9DC5u;
    for (int i = 0; i < n; ++i) acc = (acc ^ scale(t[i])) * 0x01000193u;
    return acc;
}
__attribute__((target("thumb"), noinline)) u32 ov0_mix(const u32* t, int n) { return ov0_fold(t, n) ^ (u32)n; }

const struct { u32 magic; u32 (*mix)(const u32*, int); } ov_header __attribute__((section(".ovhdr"), used)) = {
    0x4F563030u, ov0_mix};
