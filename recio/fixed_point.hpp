// Fixed-point editing (Fw.d) of real items, exactly, from the bits of the stored value.
//
// Everything here works on the bits with integer arithmetic: no floating-point operation is
// ever made on the value, so no value (a signalling NaN included) can raise a floating-point
// exception while the traps are armed. Nothing allocates; nothing throws.
#pragma once

#include <cstdint>

namespace recio {

// The editing buffer of a field: a field text longer than this is not built.
inline constexpr std::int32_t EDIT_BUFFER = 520;

// A real item as stored: the 32 bits of a single-precision value or the 64 bits of a
// double-precision one.
struct RealBits {
  std::uint64_t bits = 0;
  bool single = false;
};
RealBits real_bits(float value) noexcept;
RealBits real_bits(double value) noexcept;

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

// The field text of `value` under Fw.d with scale factor `scale` and the plus-sign flag.
// Returns the text's length L; the text is stored in `out` only when L <= `room` (the caller
// then places it right-justified in w positions, or w asterisks when L > w). Infinities and
// NaNs give exactly w characters ("1#INF", "1#QNAN", "1#SNAN" or "1#IND", followed by periods
// or cut to w).
std::int64_t edit_fixed(RealBits value, std::int32_t w, std::int32_t d, std::int32_t scale,
                        bool plus, char* out, std::int32_t room) noexcept;

// The widest field `edit_fixed_field` takes.
inline constexpr std::int32_t FIELD_MAX = 64;

// The field of `value` under Fw.d, without scale factor or plus sign, as it stands in the
// record: exactly `w` characters at `out`, the text of `edit_fixed` right-justified behind
// blanks, or w asterisks when the text is longer than w. 1 <= w <= FIELD_MAX, d >= 0. The
// everyday value is edited from right to left straight into place.
void edit_fixed_field(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept;

namespace detail {
// The two ways to the digits, exposed so that tests can hold each against an exact reference.
// The fast one works in 128 bits where that is exact and returns false elsewhere.
bool decimal_digits_fast(RealBits value, DecimalDigits& result) noexcept;
DecimalDigits decimal_digits_slow(RealBits value) noexcept;
}  // namespace detail

}  // namespace recio
