/* Mandelbrot set in double precision, 320 x 240 points of at most 200 steps: on the guest,
 * soft-float multiplies (a host hook), adds and compares (translated library code). */
#include "bench.h"

int main(void) {
    u32 total = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            double cr = -2.2 + x * (3.2 / 320), ci = -1.2 + y * (2.4 / 240);
            double zr = 0, zi = 0;
            int n = 0;
            while (n < 200 && zr * zr + zi * zi < 4.0) {
                double t = zr * zr - zi * zi + cr;
                zi = 2.0 * zr * zi + ci;
                zr = t;
                ++n;
            }
            total = total * 31 + (u32)n;
        }
    }
    put_str("mandel "); put_hex(total); put_char('\n');
    return 0;
}
