/* A field of F8.3 written by hand, the way a C program formats a fixed field without a
   library call: the value scaled by 1000 and rounded in floating point, the digits from the
   right, no zero before the point, eight asterisks for a value too wide. The benchmarks' yard
   stick for the program's exact edit; its rounding may differ from the exact one at a tie. */
#ifndef QUELT_BENCH_HAND_F83_H
#define QUELT_BENCH_HAND_F83_H

#include <string.h>

static inline void hand_f83(char* out, double v) {
  const int negative = v < 0.0;
  const double a = negative ? -v : v;
  if (!(a < (negative ? 999.9995 : 9999.9995))) {
    memcpy(out, "********", 8);
    return;
  }
  unsigned long long n = (unsigned long long)(a * 1000.0 + 0.5);
  char* p = out + 8;
  *--p = (char)('0' + n % 10);
  n /= 10;
  *--p = (char)('0' + n % 10);
  n /= 10;
  *--p = (char)('0' + n % 10);
  n /= 10;
  *--p = '.';
  for (; n != 0; n /= 10) *--p = (char)('0' + n % 10);
  if (negative && memcmp(p, ".000", 4) != 0) *--p = '-';
  while (p > out) *--p = ' ';
}

#endif
