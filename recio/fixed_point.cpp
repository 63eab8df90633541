// Fixed-point editing (Fw.d) from the bits of the value.
//
// A field is edited in three steps, each written once: the 17 significant digits of the value
// (decimal_digits.hpp), rounded at the P digits the field shows (`round_at`), and the field
// text written from them (`write_text`), or placed in its w positions (`place_in_width`). The
// everyday field of the record takes a direct way instead, which gives the same bytes (see
// `edit_field_direct`).
#include "recio/fixed_point.hpp"

#include <cstring>

#include "recio/characters.hpp"

namespace recio {

using detail::Parts;

namespace {

// 10^0 ... 10^19 in 64 bits.
struct Pow10 {
  std::uint64_t value[20];
  constexpr Pow10() : value() {
    value[0] = 1;
    for (int i = 1; i < 20; ++i) value[i] = value[i - 1] * 10;
  }
};
constexpr Pow10 POW10;
constexpr std::uint64_t pow10_64(int k) { return POW10.value[k]; }

// ---- Rounding at the digits the field shows.

// The digits of a field: the sign, I integer digits and N digits through the d-th decimal
// (N = I + d), of which the first `count` are the digits of `shown` and the rest zeros.
struct Rounded {
  bool negative = false;
  std::int64_t I = 0;
  std::int64_t N = 0;
  std::uint64_t shown = 0;
  int count = 0;
};

// Fw.d with scale factor `scale` of a finite value: its 17 digits rounded half up at the
// P = min(N, shown_digits) digits a single or a double shows, a carry through every digit adding
// one. A value below half a unit of the last place shows only zeros, and a field of zeros has
// no sign.
Rounded round_at(const Parts& p, std::int32_t d, std::int32_t scale, bool single) noexcept {
  Rounded r;
  if (p.m == 0) {  // zero of either sign: zeros through the d-th decimal
    r.N = d;
    return r;
  }
  // The decimal exponent lies at most 2 above the estimate (one off, one more for a carry of
  // the 17-digit rounding): a value surely below 10^-d needs no digits.
  if (static_cast<std::int64_t>(detail::estimate_exponent(p)) + 2 + scale < -static_cast<std::int64_t>(d)) {
    r.I = -static_cast<std::int64_t>(d);
    return r;
  }
  const detail::Significant s = detail::significant_digits(p);
  r.I = static_cast<std::int64_t>(s.exponent) + scale;
  r.N = r.I + d;
  if (r.I < -static_cast<std::int64_t>(d)) {  // below half a unit of the last place
    r.I = -static_cast<std::int64_t>(d);
    r.N = 0;
    return r;
  }
  const std::int64_t M = shown_digits(single);
  const int P = static_cast<int>(r.N < M ? r.N : M);  // 0 <= P <= 16
  // The first P + 1 of the 17 digits: the P shown and the one that decides.
  const std::uint64_t first = s.q / pow10_64(16 - P);
  r.shown = first / 10;
  r.negative = p.negative;
  r.count = P;
  if (first % 10 >= 5) {
    if (++r.shown == pow10_64(P)) {  // 99..9 carried into a new digit
      r.count = P + 1;
      ++r.I;
      ++r.N;
    }
  } else if (P == 0) {
    r.negative = false;  // only zeros are shown
  }
  return r;
}

// ---- Writing a field.

// Writes the field text: the sign, I integer digits (or a lone 0 when nothing else would stand
// before the point), the point, then the decimals. Returns the text's length; nothing is
// written when it exceeds `room`.
std::int64_t write_text(const Rounded& r, std::int32_t d, bool plus, char* out, std::int32_t room) noexcept {
  const std::int64_t I = r.I;
  std::int64_t N = r.N;
  const std::int64_t integer = I > 0 ? I : (I == 0 && N == 0 ? 1 : 0);
  const std::int64_t length = ((r.negative || plus) ? 1 : 0) + integer + 1 + d;
  if (length > room) return length;

  char digits[17];  // the shown digits, at most 17 after a carry
  std::uint64_t shown = r.shown;
  for (int i = r.count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + shown % 10);
    shown /= 10;
  }
  char* o = out;
  int next = 0;  // next shown digit; past them every digit is 0
  auto take = [&] { return next < r.count ? digits[next++] : '0'; };
  if (r.negative)
    *o++ = '-';
  else if (plus)
    *o++ = '+';
  if (I == 0 && N == 0) *o++ = '0';
  if (I > 0) {
    for (std::int64_t i = 0; i < I; ++i) *o++ = take();
    N -= I;
  }
  *o++ = '.';
  for (std::int64_t i = 0; i < -I; ++i) *o++ = '0';
  for (std::int64_t i = 0; i < N; ++i) *o++ = take();
  return o - out;
}

// Places a field text of `length` characters in the w positions at `out`: w asterisks when it
// is longer, and nullptr; else the blanks in front of it, and the end of the field, from which
// the caller writes the text leftwards (over any of the eight positions blanked at once).
inline char* place_in_width(char* out, std::int32_t w, std::int64_t length) noexcept {
  if (w > FIELD_MAX) __builtin_unreachable();  // so the editing buffer's bound is known to hold
  if (field_overflows(length, w)) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return nullptr;
  }
  fill_blanks(out, w - length, w);
  return out + w;
}

// The field of any value in its w positions: its text, then placed.
[[gnu::noinline]] void edit_field_general(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  char text[EDIT_BUFFER];
  const std::int64_t length = edit_fixed(value, w, d, 0, false, text, EDIT_BUFFER);
  if (char* end = place_in_width(out, w, length)) std::memcpy(end - length, text, static_cast<std::size_t>(length));
}

#ifdef __SIZEOF_INT128__
using detail::u128;

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// q / 10^k for k in 0..16, each a division by a constant (a multiplication), since the power
// of the everyday field stays the same over many rows.
// Inlined: on the everyday field's path the call and its jump cost more than the division.
[[gnu::always_inline]] inline std::uint64_t divide_by_pow10(std::uint64_t q, int k) noexcept {
  switch (k) {
    case 0: return q;
    case 1: return q / 10ULL;
    case 2: return q / 100ULL;
    case 3: return q / 1000ULL;
    case 4: return q / 10000ULL;
    case 5: return q / 100000ULL;
    case 6: return q / 1000000ULL;
    case 7: return q / 10000000ULL;
    case 8: return q / 100000000ULL;
    case 9: return q / 1000000000ULL;
    case 10: return q / 10000000000ULL;
    case 11: return q / 100000000000ULL;
    case 12: return q / 1000000000000ULL;
    case 13: return q / 10000000000000ULL;
    case 14: return q / 100000000000000ULL;
    case 15: return q / 1000000000000000ULL;
    default: return q / 10000000000000000ULL;
  }
}

// The integer part of x / 2^f (1 <= f < the bits of T), with `up` telling whether the value
// rounds up at the half: 1 up, 0 down, -1 when the fraction lies within the window just below
// the half where rounding the 17 digits first would carry it to the half. The window is at most
// half a unit of the 17th digit: with the integer part below 10^7 (at most 7 digits, r >= 10:
// 0.5e-10 < 2^-34), else below 10^16 (r >= 1: 0.05 < 2^-4).
template <typename T>
std::uint64_t split(T x, int f, int& up) noexcept {
  const T one = static_cast<T>(1) << f;
  const auto whole = static_cast<std::uint64_t>(x >> f);
  const T rest = x & (one - 1);
  const T half = one >> 1;
  const T window = whole < 10000000ULL ? (f > 34 ? one >> 34 : 0) : one >> 4;
  if (rest >= half)
    up = 1;
  else
    up = half - rest <= window ? -1 : 0;
  return whole;
}

// The point and the d digits of `decimals` written leftwards from o; returns where they start.
inline char* put_point_and_decimals(char* o, std::uint64_t decimals, int d) noexcept {
  int left = d;
  for (; left >= 2; left -= 2) {
    o -= 2;
    std::memcpy(o, DIGIT_PAIRS + 2 * (decimals % 100), 2);
    decimals /= 100;
  }
  if (left == 1) *--o = static_cast<char>('0' + decimals);
  *--o = '.';
  return o;
}

// The digits of `integer_part` written leftwards from o (none for 0); returns where they start.
inline char* put_integer(char* o, std::uint64_t integer_part) noexcept {
  for (; integer_part >= 100; integer_part /= 100) {
    o -= 2;
    std::memcpy(o, DIGIT_PAIRS + 2 * (integer_part % 100), 2);
  }
  if (integer_part >= 10) {
    o -= 2;
    std::memcpy(o, DIGIT_PAIRS + 2 * integer_part, 2);
  } else if (integer_part > 0) {
    *--o = static_cast<char>('0' + integer_part);
  }
  return o;
}

// The everyday field straight from the bits, without the 17 digits: X = v x 10^d is
// m x 10^d / 2^f exactly, its integer part S and remainder come from one product, and the field
// shows S + 1 when the remainder is at least a half, else S. Its case in one line: where S has
// no more digits than the value shows (below 10^shown_digits) and the remainder lies outside the
// window below the half that rounding to 17 digits first could carry to it (`split`), rounding X
// once is `round_at`'s rounding; every other value is refused (so are zero, infinities and NaNs)
// and goes the general way. A value below half a unit of the last place has S = 0 and a
// remainder below the half: the zeros without a sign, as `round_at` gives them.
// D >= 0: the decimals are D, known when compiled (the program's F8.3 has 3), so that the powers
// of ten, the division and the loop over the decimals are constants; D < 0: `decimals_wanted`.
template <int D>
bool edit_field_direct(RealBits value, std::int32_t w, std::int32_t decimals_wanted, char* out) noexcept {
  const std::int32_t d = D >= 0 ? D : decimals_wanted;
  if (d > 16) return false;
  const Parts p = detail::decompose(value);
  if (p.kind != RealClass::finite || p.m == 0 || p.e >= 0 || p.e <= -127) return false;
  const int f = -p.e;
  // The powers as constants: a power looked up in the table costs a load on every field.
  const std::uint64_t cut = value.single ? pow10_64(SINGLE_DIGITS) : pow10_64(DOUBLE_DIGITS);
  std::uint64_t whole = 0;
  int up = 0;  // 1: round up, 0: down, -1: too near the half to tell here
  if (d <= 3 && f < 64) {
    // The everyday field in 64 bits: m < 2^53 and 10^d <= 1000 keep the product below 2^63.
    whole = split(p.m * pow10_64(d), f, up);
  } else {
    whole = split(static_cast<u128>(p.m) * pow10_64(d), f, up);  // below 2^107
  }
  if (whole >= cut || up < 0) return false;
  const std::uint64_t shown = whole + static_cast<std::uint64_t>(up);
  const std::uint64_t integer_part = divide_by_pow10(shown, d);
  const std::uint64_t decimals = shown - integer_part * pow10_64(d);
  const bool negative = p.negative && shown != 0;
  int integer_digits = shown == 0 && d == 0 ? 1 : 0;
  while (integer_digits < 17 && integer_part >= pow10_64(integer_digits)) ++integer_digits;
  char* o = place_in_width(out, w, (negative ? 1 : 0) + integer_digits + 1 + d);
  if (o == nullptr) return true;
  o = put_point_and_decimals(o, decimals, d);
  if (integer_part == 0 && integer_digits == 1) *--o = '0';
  o = put_integer(o, integer_part);
  if (negative) *--o = '-';
  return true;
}
#endif

}  // namespace

void edit_fixed_field(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
#ifdef __SIZEOF_INT128__
  if (d == 3 ? edit_field_direct<3>(value, w, d, out) : edit_field_direct<-1>(value, w, d, out)) return;
#endif
  edit_field_general(value, w, d, out);
}

std::int64_t edit_fixed(RealBits value, std::int32_t w, std::int32_t d, std::int32_t scale,
                        bool plus, char* out, std::int32_t room) noexcept {
  if (w < 0) w = 0;
  if (d < 0) d = 0;
  const Parts p = detail::decompose(value);
  if (p.kind != RealClass::finite) {
    const char* text = non_finite_text(p.kind);
    const auto len = static_cast<std::int32_t>(std::strlen(text));
    if (w <= room)
      for (std::int32_t i = 0; i < w; ++i) out[i] = i < len ? text[i] : '.';
    return w;
  }
  return write_text(round_at(p, d, scale, value.single), d, plus, out, room);
}

}  // namespace recio
