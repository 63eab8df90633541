// The digits of a real item, exactly, from the bits of the stored value: the exact decimal
// expansion rounded half up to 17 significant digits.
//
// Everything here works on the bits with integer arithmetic: no floating-point operation is
// ever made on the value, so no value (a signalling NaN included) can raise a floating-point
// exception while the traps are armed. Nothing allocates; nothing throws.
#pragma once

#include <bit>
#include <cstdint>

#include "recio/real_bits.hpp"

namespace recio {

// The significant digits a field or a free-form value shows of a single and of a double (of the
// 17 the value is rounded to first).
inline constexpr int SINGLE_DIGITS = 7;
inline constexpr int DOUBLE_DIGITS = 16;
constexpr int shown_digits(bool single) noexcept { return single ? SINGLE_DIGITS : DOUBLE_DIGITS; }

enum class RealClass : std::uint8_t { finite, infinity, quiet_nan, signalling_nan, indefinite };

// The text of a value that is not finite (without the sign of a negative infinity).
constexpr const char* non_finite_text(RealClass kind) noexcept {
  return kind == RealClass::infinity         ? "1#INF"
         : kind == RealClass::quiet_nan      ? "1#QNAN"
         : kind == RealClass::signalling_nan ? "1#SNAN"
                                             : "1#IND";
}

// The value as 0.D1D2...Dn x 10^exponent: the exact decimal expansion rounded half up to 17
// significant digits (the 18th digit decides), trailing zeros removed. Zero of either sign is
// the digit string "0" with exponent 0 and no sign. Digits are the characters '0' to '9'.
struct DecimalDigits {
  RealClass kind = RealClass::finite;
  bool negative = false;
  std::int32_t exponent = 0;
  std::int32_t count = 0;
  char digits[17] = {};
};
DecimalDigits decimal_digits(RealBits value) noexcept;

namespace detail {

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 u128;
#endif

// The stored bits split: value = m x 2^e.
struct Parts {
  RealClass kind = RealClass::finite;
  bool negative = false;
  std::uint64_t m = 0;  // the significand as an integer; 0 for zero
  int e = 0;
};

// Splits the stored bits. A single-precision value is widened exactly: its NaN kinds are
// decided on its own bits (a widening by the hardware would quiet a signalling NaN).
// A normal value (neither the lowest nor the highest exponent field) is split with one test of
// its exponent, the others apart.
inline Parts decompose(RealBits v) noexcept {
  Parts p;
  if (v.single) {
    const auto bits = static_cast<std::uint32_t>(v.bits);
    p.negative = (bits >> 31) != 0;
    const std::uint32_t exp = (bits >> 23) & 0xFFu;
    const std::uint32_t frac = bits & 0x7FFFFFu;
    if (exp - 1 < 0xFEu) {
      p.m = frac | 0x800000u;
      p.e = static_cast<int>(exp) - 150;
    } else if (exp == 0) {
      p.m = frac;
      p.e = -149;
    } else if (frac == 0) {
      p.kind = RealClass::infinity;
    } else if (p.negative && frac == 0x400000u) {
      p.kind = RealClass::indefinite;
    } else {
      p.kind = (frac & 0x400000u) != 0 ? RealClass::quiet_nan : RealClass::signalling_nan;
    }
  } else {
    const std::uint64_t bits = v.bits;
    p.negative = (bits >> 63) != 0;
    const auto exp = static_cast<std::uint32_t>((bits >> 52) & 0x7FFu);
    const std::uint64_t frac = bits & 0xFFFFFFFFFFFFFULL;
    constexpr std::uint64_t top = 1ULL << 51;
    if (exp - 1 < 0x7FEu) {
      p.m = frac | (1ULL << 52);
      p.e = static_cast<int>(exp) - 1075;
    } else if (exp == 0) {
      p.m = frac;
      p.e = -1074;
    } else if (frac == 0) {
      p.kind = RealClass::infinity;
    } else if (p.negative && frac == top) {
      p.kind = RealClass::indefinite;
    } else {
      p.kind = (frac & top) != 0 ? RealClass::quiet_nan : RealClass::signalling_nan;
    }
  }
  return p;
}

// A lower bound of the decimal exponent E (10^(E-1) <= v < 10^E) of a finite nonzero value
// that is off by at most one: v lies in [2^(b-1), 2^b), and (x * 78913) >> 18 is
// floor(x log10 2) over the whole range.
inline int estimate_exponent(const Parts& p) noexcept {
  const int b = p.e + static_cast<int>(std::bit_width(p.m));
  return (((b - 1) * 78913) >> 18) + 1;
}

// The 17 significant digits of a finite nonzero value as one integer, 10^16 <= q < 10^17, and
// its decimal exponent: the value rounded is 0.q x 10^exponent (q read as D1D2...D17).
struct Significant {
  std::uint64_t q = 0;
  int exponent = 0;
};
Significant significant_digits(const Parts& p) noexcept;

// The two ways to the digits, exposed so that tests can hold each against an exact reference.
// The fast one works in 128 bits where that is exact and returns false elsewhere.
bool decimal_digits_fast(RealBits value, DecimalDigits& result) noexcept;
DecimalDigits decimal_digits_slow(RealBits value) noexcept;

}  // namespace detail

}  // namespace recio
