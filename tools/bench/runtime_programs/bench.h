/* Output and exit for the benchmark programs: Linux system calls through svc 0 on ARM (the
 * differential programs' conventions), the C library on the host. */
#ifndef BENCH_H
#define BENCH_H

#ifdef __arm__
#include "diff.h"
#else
#include <stdio.h>
#include <stdlib.h>
typedef unsigned int u32;
typedef int s32;
typedef unsigned char u8;
typedef unsigned long long u64;
static void put_str(const char* s) { fputs(s, stdout); }
static void put_hex(u32 v) { printf("%08x", v); }
static void put_char(char c) { putchar(c); }
#endif

#endif
