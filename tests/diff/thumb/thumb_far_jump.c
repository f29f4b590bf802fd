/* A Thumb loop longer than a B instruction reaches: the compiler closes it with BL used as a
   far jump (with LR saved for it). A BL is translated as a call that returns, so the recompiled
   loop does not do what the guest does. */
#include "diff.h"

static volatile u32 v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

__attribute__((noinline)) static u32 far(u32 n) {
    u32 acc = 1;
    while (n--) {
        if (v[n & 15] == 77) break;
        acc = acc * 3u + (v[0] ^ 0u);
        acc = acc * 5u + (v[1] ^ 7u);
        acc = acc * 7u + (v[2] ^ 14u);
        acc = acc * 9u + (v[3] ^ 21u);
        acc = acc * 11u + (v[4] ^ 28u);
        acc = acc * 13u + (v[5] ^ 35u);
        acc = acc * 15u + (v[6] ^ 42u);
        acc = acc * 17u + (v[7] ^ 49u);
        acc = acc * 19u + (v[8] ^ 56u);
        acc = acc * 21u + (v[9] ^ 63u);
        acc = acc * 23u + (v[10] ^ 70u);
        acc = acc * 25u + (v[11] ^ 77u);
        acc = acc * 27u + (v[12] ^ 84u);
        acc = acc * 29u + (v[13] ^ 91u);
        acc = acc * 31u + (v[14] ^ 98u);
        acc = acc * 33u + (v[15] ^ 105u);
        acc = acc * 35u + (v[0] ^ 112u);
        acc = acc * 37u + (v[1] ^ 119u);
        acc = acc * 39u + (v[2] ^ 126u);
        acc = acc * 41u + (v[3] ^ 133u);
        acc = acc * 43u + (v[4] ^ 140u);
        acc = acc * 45u + (v[5] ^ 147u);
        acc = acc * 47u + (v[6] ^ 154u);
        acc = acc * 49u + (v[7] ^ 161u);
        acc = acc * 51u + (v[8] ^ 168u);
        acc = acc * 53u + (v[9] ^ 175u);
        acc = acc * 55u + (v[10] ^ 182u);
        acc = acc * 57u + (v[11] ^ 189u);
        acc = acc * 59u + (v[12] ^ 196u);
        acc = acc * 61u + (v[13] ^ 203u);
        acc = acc * 63u + (v[14] ^ 210u);
        acc = acc * 65u + (v[15] ^ 217u);
        acc = acc * 67u + (v[0] ^ 224u);
        acc = acc * 69u + (v[1] ^ 231u);
        acc = acc * 71u + (v[2] ^ 238u);
        acc = acc * 73u + (v[3] ^ 245u);
        acc = acc * 75u + (v[4] ^ 252u);
        acc = acc * 77u + (v[5] ^ 259u);
        acc = acc * 79u + (v[6] ^ 266u);
        acc = acc * 81u + (v[7] ^ 273u);
        acc = acc * 83u + (v[8] ^ 280u);
        acc = acc * 85u + (v[9] ^ 287u);
        acc = acc * 87u + (v[10] ^ 294u);
        acc = acc * 89u + (v[11] ^ 301u);
        acc = acc * 91u + (v[12] ^ 308u);
        acc = acc * 93u + (v[13] ^ 315u);
        acc = acc * 95u + (v[14] ^ 322u);
        acc = acc * 97u + (v[15] ^ 329u);
        acc = acc * 99u + (v[0] ^ 336u);
        acc = acc * 101u + (v[1] ^ 343u);
        acc = acc * 103u + (v[2] ^ 350u);
        acc = acc * 105u + (v[3] ^ 357u);
        acc = acc * 107u + (v[4] ^ 364u);
        acc = acc * 109u + (v[5] ^ 371u);
        acc = acc * 111u + (v[6] ^ 378u);
        acc = acc * 113u + (v[7] ^ 385u);
        acc = acc * 115u + (v[8] ^ 392u);
        acc = acc * 117u + (v[9] ^ 399u);
        acc = acc * 119u + (v[10] ^ 406u);
        acc = acc * 121u + (v[11] ^ 413u);
        acc = acc * 123u + (v[12] ^ 420u);
        acc = acc * 125u + (v[13] ^ 427u);
        acc = acc * 127u + (v[14] ^ 434u);
        acc = acc * 129u + (v[15] ^ 441u);
        acc = acc * 131u + (v[0] ^ 448u);
        acc = acc * 133u + (v[1] ^ 455u);
        acc = acc * 135u + (v[2] ^ 462u);
        acc = acc * 137u + (v[3] ^ 469u);
        acc = acc * 139u + (v[4] ^ 476u);
        acc = acc * 141u + (v[5] ^ 483u);
        acc = acc * 143u + (v[6] ^ 490u);
        acc = acc * 145u + (v[7] ^ 497u);
        acc = acc * 147u + (v[8] ^ 504u);
        acc = acc * 149u + (v[9] ^ 511u);
        acc = acc * 151u + (v[10] ^ 518u);
        acc = acc * 153u + (v[11] ^ 525u);
        acc = acc * 155u + (v[12] ^ 532u);
        acc = acc * 157u + (v[13] ^ 539u);
        acc = acc * 159u + (v[14] ^ 546u);
        acc = acc * 161u + (v[15] ^ 553u);
        acc = acc * 163u + (v[0] ^ 560u);
        acc = acc * 165u + (v[1] ^ 567u);
        acc = acc * 167u + (v[2] ^ 574u);
        acc = acc * 169u + (v[3] ^ 581u);
        acc = acc * 171u + (v[4] ^ 588u);
        acc = acc * 173u + (v[5] ^ 595u);
        acc = acc * 175u + (v[6] ^ 602u);
        acc = acc * 177u + (v[7] ^ 609u);
        acc = acc * 179u + (v[8] ^ 616u);
        acc = acc * 181u + (v[9] ^ 623u);
        acc = acc * 183u + (v[10] ^ 630u);
        acc = acc * 185u + (v[11] ^ 637u);
        acc = acc * 187u + (v[12] ^ 644u);
        acc = acc * 189u + (v[13] ^ 651u);
        acc = acc * 191u + (v[14] ^ 658u);
        acc = acc * 193u + (v[15] ^ 665u);
        acc = acc * 195u + (v[0] ^ 672u);
        acc = acc * 197u + (v[1] ^ 679u);
        acc = acc * 199u + (v[2] ^ 686u);
        acc = acc * 201u + (v[3] ^ 693u);
        acc = acc * 203u + (v[4] ^ 700u);
        acc = acc * 205u + (v[5] ^ 707u);
        acc = acc * 207u + (v[6] ^ 714u);
        acc = acc * 209u + (v[7] ^ 721u);
        acc = acc * 211u + (v[8] ^ 728u);
        acc = acc * 213u + (v[9] ^ 735u);
        acc = acc * 215u + (v[10] ^ 742u);
        acc = acc * 217u + (v[11] ^ 749u);
        acc = acc * 219u + (v[12] ^ 756u);
        acc = acc * 221u + (v[13] ^ 763u);
    }
    return acc;
}

int main(void) {
    u32 r = far(opaque(5));
    line("far", 1, &r);
    return (int)(r & 0x7F);
}
