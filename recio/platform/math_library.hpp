// The platform's math library: the double-precision exponential and real power the layer runs
// under its error rule. Where the library is written for the floating-point unit's own
// precision (the x87 functions of the MinGW-w64 C library), the platform calls it at that
// precision and gives the result rounded to double (math_library_win32.cpp); everywhere else
// these are the library's functions themselves, inlined.
#pragma once

#include <cmath>

namespace recio::platform {

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
double library_exp(double x);
double library_pow(double x, double y);
#else
inline double library_exp(double x) { return std::exp(x); }
inline double library_pow(double x, double y) { return std::pow(x, y); }
#endif

}  // namespace recio::platform
