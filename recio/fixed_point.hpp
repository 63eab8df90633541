// Fixed-point editing (Fw.d) of real items, exactly, from the bits of the stored value (see
// decimal_digits.hpp: no floating-point operation is made on the value). Nothing allocates;
// nothing throws.
#pragma once

#include <cstdint>

#include "recio/decimal_digits.hpp"

namespace recio {

// The editing buffer of a field: a field text longer than this is not built.
inline constexpr std::int32_t EDIT_BUFFER = 520;

// The field text of `value` under Fw.d with scale factor `scale` and the plus-sign flag.
// Returns the text's length L; the text is stored in `out` only when L <= `room` (the caller
// then places it right-justified in w positions, or w asterisks when L > w). Infinities and
// NaNs give exactly w characters ("1#INF", "1#QNAN", "1#SNAN" or "1#IND", followed by periods
// or cut to w).
std::int64_t edit_fixed(RealBits value, std::int32_t w, std::int32_t d, std::int32_t scale,
                        bool plus, char* out, std::int32_t room) noexcept;

// The exponent form's digits of a finite nonzero `value` whose decimal exponent is `exponent`
// (decimal_digits.hpp): the value scaled to one digit before the point, `digits` significant
// digits (digits - 1 decimals), rounded once. A rounding that carries into a new digit (9.99...
// to 10.0...) moves `exponent` up by one, the text then being 1.00... Returns the text's length
// and stores it as `edit_fixed` does.
std::int64_t edit_mantissa(RealBits value, std::int32_t digits, std::int32_t& exponent, char* out,
                           std::int32_t room) noexcept;

// A value's digits expanded once, for an edit in more than one step: free-form output reads the
// decimal exponent to choose its form, then edits the value in that form from the same digits.
// `digits` holds the 17 significant digits of a finite nonzero value (decimal_digits.hpp).
struct Expansion {
  RealBits value;
  detail::Parts parts;
  detail::Significant digits;
};
Expansion expand(RealBits value) noexcept;
// `edit_fixed` and `edit_mantissa` of the expanded value: the same texts.
std::int64_t edit_fixed(const Expansion& x, std::int32_t w, std::int32_t d, std::int32_t scale, bool plus,
                        char* out, std::int32_t room) noexcept;
std::int64_t edit_mantissa(const Expansion& x, std::int32_t digits, std::int32_t& exponent, char* out,
                           std::int32_t room) noexcept;

// The one placement rule of a field text of `length` characters in its w positions:
// right-justified behind w - length blanks, or w asterisks when it does not fit (longer than w,
// or than the editing buffer, where it is never built).
constexpr bool field_overflows(std::int64_t length, std::int64_t w) noexcept {
  return length > w || length > EDIT_BUFFER;
}

// The widest field `edit_fixed_field` takes.
inline constexpr std::int32_t FIELD_MAX = 64;

// The field of `value` under Fw.d, without scale factor or plus sign, as it stands in the
// record: exactly `w` characters at `out`, the text of `edit_fixed` right-justified behind
// blanks, or w asterisks when the text is longer than w. 1 <= w <= FIELD_MAX, d >= 0. The
// everyday value is edited from right to left straight into place.
void edit_fixed_field(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept;
// The editor `edit_fixed_field` takes for a field of `w` positions and `d` decimals, called
// with the same arguments: chosen once for a field that is edited again and again (a layout
// keeps one a field), so that its every edit goes straight to it.
using FieldEditor = void (*)(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept;
FieldEditor field_editor(std::int32_t w, std::int32_t d) noexcept;

namespace detail {

// The two ways `edit_fixed_field` takes, exposed so that tests hold the direct one against the
// general one: the direct way returns false, writing nothing, where it gives way; the general
// way (from the 17 digits) takes any value.
bool edit_field_direct(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept;
void edit_field_by_digits(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept;

}  // namespace detail

}  // namespace recio
