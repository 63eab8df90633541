// The MinGW-w64 C library's exponential and power run on the x87 unit and are written for its
// own 64-bit precision: under the program's double-precision control their last bit is wrong
// for one argument in eleven (between 18 and 21.8). Each call runs with the unit at its own
// precision, and its result is rounded to double where it is stored; the program's arithmetic
// around it keeps its double precision.
#include "recio/platform/math_library.hpp"

#include <cstdint>

namespace recio::platform {
namespace {

constexpr std::uint16_t X87_PRECISION = 0x300;  // the precision control; all set: 64 bits

std::uint16_t x87_control() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
void set_x87_control(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

// The argument is read, and the result stored, through memory between the two changes of the
// control word, so that the call cannot be moved outside them. Only the precision is given
// back afterwards: a trap inside the call leaves the exceptions masked, and the layer arms
// them again itself once it has seen the trap.
template <typename Call>
double at_full_precision(Call call) {
  const std::uint16_t saved = x87_control();
  set_x87_control(saved | X87_PRECISION);
  volatile double result = call();
  set_x87_control(static_cast<std::uint16_t>((x87_control() & ~X87_PRECISION) | (saved & X87_PRECISION)));
  return result;
}

}  // namespace

double library_exp(double x) {
  volatile double argument = x;
  return at_full_precision([&argument] { return std::exp(argument); });
}

double library_pow(double x, double y) {
  volatile double base = x;
  volatile double exponent = y;
  return at_full_precision([&base, &exponent] { return std::pow(base, exponent); });
}

}  // namespace recio::platform
