// Fixed-point editing from the bits of the value.
//
// The digit string is the exact decimal expansion of m x 2^e rounded half up at 17 significant
// digits. Both ways below find q = floor(v x 10^k), the first 18 significant digits of the
// exact expansion, and round on the 18th. The fast way does it in one 128-bit product (or
// quotient) wherever that is exact, which covers every value from about 1e-4 to 1e38; the slow
// way does the same with a fixed-size big integer for the rest. A fixed-point field of a value
// that the fast way covers is edited from that integer, without building the digit string.
#include "recio/fixed_point.hpp"

#include <bit>
#include <cstring>

namespace recio {

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 u128;
#endif

namespace {

constexpr std::uint64_t TEN17 = 100000000000000000ULL;
constexpr std::uint64_t TEN18 = 1000000000000000000ULL;

struct Parts {
  RealClass kind = RealClass::finite;
  bool negative = false;
  std::uint64_t m = 0;  // the significand as an integer; 0 for zero
  int e = 0;            // value = m x 2^e
};

// Splits the stored bits. A single-precision value is widened exactly: its NaN kinds are
// decided on its own bits (a widening by the hardware would quiet a signalling NaN).
inline Parts decompose(RealBits v) noexcept {
  Parts p;
  if (v.single) {
    const auto bits = static_cast<std::uint32_t>(v.bits);
    p.negative = (bits >> 31) != 0;
    const std::uint32_t exp = (bits >> 23) & 0xFFu;
    const std::uint32_t frac = bits & 0x7FFFFFu;
    if (exp == 0xFF) {
      if (frac == 0)
        p.kind = RealClass::infinity;
      else if (p.negative && frac == 0x400000u)
        p.kind = RealClass::indefinite;
      else
        p.kind = (frac & 0x400000u) != 0 ? RealClass::quiet_nan : RealClass::signalling_nan;
      return p;
    }
    p.m = exp == 0 ? frac : (frac | 0x800000u);
    p.e = exp == 0 ? -149 : static_cast<int>(exp) - 150;
  } else {
    const std::uint64_t bits = v.bits;
    p.negative = (bits >> 63) != 0;
    const auto exp = static_cast<std::uint32_t>((bits >> 52) & 0x7FFu);
    const std::uint64_t frac = bits & 0xFFFFFFFFFFFFFULL;
    constexpr std::uint64_t top = 1ULL << 51;
    if (exp == 0x7FF) {
      if (frac == 0)
        p.kind = RealClass::infinity;
      else if (p.negative && frac == top)
        p.kind = RealClass::indefinite;
      else
        p.kind = (frac & top) != 0 ? RealClass::quiet_nan : RealClass::signalling_nan;
      return p;
    }
    p.m = exp == 0 ? frac : (frac | (1ULL << 52));
    p.e = exp == 0 ? -1074 : static_cast<int>(exp) - 1075;
  }
  return p;
}

// A lower bound of the decimal exponent E (10^(E-1) <= v < 10^E) that is off by at most one:
// v lies in [2^(b-1), 2^b), and (x * 78913) >> 18 is floor(x log10 2) over the whole range.
int estimate_exponent(const Parts& p) noexcept {
  const int b = p.e + static_cast<int>(std::bit_width(p.m));
  return (((b - 1) * 78913) >> 18) + 1;
}

// Rounds the 18 leading digits in q (10^17 <= q < 10^19, a 19th digit folded in) half up to
// 17: the result lies in [10^16, 10^17), and `exponent` follows a carry.
std::uint64_t round_to_17(std::uint64_t q, int& exponent) noexcept {
  if (q >= TEN18) {
    q /= 10;  // floor of a floor is the floor of the exact value
    ++exponent;
  }
  const std::uint64_t decider = q % 10;
  q /= 10;
  if (decider >= 5 && ++q == TEN17) {
    q = TEN17 / 10;
    ++exponent;
  }
  return q;
}

// Rounds the 18 leading digits in q half up to 17 and stores them without trailing zeros.
void finish(const Parts& p, int exponent, std::uint64_t q, DecimalDigits& r) noexcept {
  q = round_to_17(q, exponent);
  r.kind = RealClass::finite;
  r.negative = p.negative;
  r.exponent = exponent;
  for (int i = 16; i >= 0; --i) {
    r.digits[i] = static_cast<char>('0' + q % 10);
    q /= 10;
  }
  int count = 17;
  while (r.digits[count - 1] == '0') --count;
  r.count = count;
}

void set_zero(DecimalDigits& r) noexcept {
  r = DecimalDigits{};
  r.digits[0] = '0';
  r.count = 1;
}

#ifdef __SIZEOF_INT128__
struct Pow10 {
  u128 value[39];
  constexpr Pow10() : value() {
    value[0] = 1;
    for (int i = 1; i < 39; ++i) value[i] = value[i - 1] * 10;
  }
};
constexpr Pow10 POW10;  // 10^0 ... 10^38, all below 2^128
constexpr u128 pow10_128(int k) { return POW10.value[k]; }
// 10^0 ... 10^19 in 64 bits, for the everyday field's digits: one load where the 128-bit
// table needs two.
struct Pow10Small {
  std::uint64_t value[20];
  constexpr Pow10Small() : value() {
    value[0] = 1;
    for (int i = 1; i < 20; ++i) value[i] = value[i - 1] * 10;
  }
};
constexpr Pow10Small POW10_64;
constexpr std::uint64_t pow10_64(int k) { return POW10_64.value[k]; }

// floor(m x 2^e x 10^k) in 128 bits, or false when that would not be exact.
bool scaled_fast(const Parts& p, int k, std::uint64_t& q) noexcept {
  if (k >= 0) {
    if (k > 22) return false;
    const u128 ten = pow10_128(k);
    if (p.e >= 0) {
      if (p.e > 64) return false;
      // v < 10^19 here (k >= 0), so m << e fits in 64 bits and the product below 2^64.
      q = static_cast<std::uint64_t>((static_cast<u128>(p.m) << p.e) * ten);
      return true;
    }
    const int f = -p.e;
    if (f >= 128) return false;
    q = static_cast<std::uint64_t>((static_cast<u128>(p.m) * ten) >> f);  // m < 2^53, 10^22 < 2^74
    return true;
  }
  if (p.e < 0 || static_cast<int>(std::bit_width(p.m)) + p.e > 127 || -k > 38) return false;
  q = static_cast<std::uint64_t>((static_cast<u128>(p.m) << p.e) / pow10_128(-k));
  return true;
}
#else
// Without 128-bit integers every value takes the big-integer way.
bool scaled_fast(const Parts&, int, std::uint64_t&) noexcept { return false; }
#endif

// The 18 leading digits of a finite nonzero value the fast way, with its decimal exponent;
// false where the fast way is not exact.
bool leading_digits_fast(const Parts& p, int& exponent, std::uint64_t& q) noexcept {
  exponent = estimate_exponent(p);
  if (!scaled_fast(p, 18 - exponent, q)) return false;
  if (q < TEN17) {  // the estimate was one too high
    --exponent;
    if (!scaled_fast(p, 18 - exponent, q)) return false;
  }
  return true;
}

// A fixed-size unsigned big integer, enough for m x 10^341 (the smallest subnormal scaled up
// to 18 digits: about 2^1186, 38 limbs of 32 bits).
struct Big {
  static constexpr int LIMBS = 40;
  std::uint32_t limb[LIMBS] = {};
  int n = 0;  // limbs in use, the top one nonzero

  explicit Big(std::uint64_t v) noexcept {
    while (v != 0) {
      limb[n++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }
  void mul(std::uint32_t x) noexcept {
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t t = static_cast<std::uint64_t>(limb[i]) * x + carry;
      limb[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0 && n < LIMBS) limb[n++] = static_cast<std::uint32_t>(carry);
  }
  void div(std::uint32_t x) noexcept {
    std::uint64_t rest = 0;
    for (int i = n - 1; i >= 0; --i) {
      const std::uint64_t t = (rest << 32) | limb[i];
      limb[i] = static_cast<std::uint32_t>(t / x);
      rest = t % x;
    }
    while (n > 0 && limb[n - 1] == 0) --n;
  }
  void shift_left(int s) noexcept {
    const int words = s / 32, bits = s % 32;
    if (n == 0) return;
    const int top = n + words + 1 <= LIMBS ? n + words + 1 : LIMBS;
    for (int i = top - 1; i >= 0; --i) {
      const int src = i - words;
      std::uint64_t v = 0;
      if (src >= 0 && src < n) v = static_cast<std::uint64_t>(limb[src]) << bits;
      if (bits != 0 && src - 1 >= 0 && src - 1 < n) v |= limb[src - 1] >> (32 - bits);
      limb[i] = static_cast<std::uint32_t>(v);
    }
    n = top;
    while (n > 0 && limb[n - 1] == 0) --n;
  }
  void shift_right(int s) noexcept {
    const int words = s / 32, bits = s % 32;
    for (int i = 0; i < n; ++i) {
      const int src = i + words;
      std::uint64_t v = 0;
      if (src < n) v = limb[src] >> bits;
      if (bits != 0 && src + 1 < n) v |= static_cast<std::uint64_t>(limb[src + 1]) << (32 - bits);
      limb[i] = static_cast<std::uint32_t>(v);
    }
    n = n > words ? n - words : 0;
    while (n > 0 && limb[n - 1] == 0) --n;
  }
  std::uint64_t low64() const noexcept {
    std::uint64_t v = n > 0 ? limb[0] : 0;
    if (n > 1) v |= static_cast<std::uint64_t>(limb[1]) << 32;
    return v;
  }
};

// floor(m x 2^e x 10^k) with the big integer: multiply before dividing and shifting, since
// floor(floor(x / a) / b) = floor(x / ab).
std::uint64_t scaled_slow(const Parts& p, int k) noexcept {
  Big b(p.m);
  if (p.e > 0) b.shift_left(p.e);
  static constexpr std::uint32_t pow[10] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
  for (int left = k; left > 0; left -= 9) b.mul(pow[left >= 9 ? 9 : left]);
  for (int left = -k; left > 0; left -= 9) b.div(pow[left >= 9 ? 9 : left]);
  if (p.e < 0) b.shift_right(-p.e);
  return b.low64();
}

bool special(const Parts& p, DecimalDigits& r) noexcept {
  if (p.kind != RealClass::finite) {
    r = DecimalDigits{};
    r.kind = p.kind;
    r.negative = p.negative;
    return true;
  }
  if (p.m == 0) {
    set_zero(r);
    return true;
  }
  return false;
}

}  // namespace

namespace detail {

bool decimal_digits_fast(RealBits value, DecimalDigits& result) noexcept {
  const Parts p = decompose(value);
  if (special(p, result)) return true;
  int exponent = 0;
  std::uint64_t q = 0;
  if (!leading_digits_fast(p, exponent, q)) return false;
  finish(p, exponent, q, result);
  return true;
}

DecimalDigits decimal_digits_slow(RealBits value) noexcept {
  DecimalDigits result;
  const Parts p = decompose(value);
  if (special(p, result)) return result;
  int exponent = estimate_exponent(p);
  std::uint64_t q = scaled_slow(p, 18 - exponent);
  if (q < TEN17) {
    --exponent;
    q = scaled_slow(p, 18 - exponent);
  }
  finish(p, exponent, q, result);
  return result;
}

}  // namespace detail

DecimalDigits decimal_digits(RealBits value) noexcept {
  DecimalDigits result;
  if (detail::decimal_digits_fast(value, result)) return result;
  return detail::decimal_digits_slow(value);
}

namespace {

// Writes the field text: the sign, I integer digits (or a lone 0 when nothing else would stand
// before the point), the point, then the decimals, taking the `count` digits of the rounded
// string in order and zeros past its end. Returns the text's length; nothing is written when
// it exceeds `room`.
std::int64_t place(bool negative, bool plus, std::int64_t I, std::int64_t N, std::int32_t d,
                   const char* digits, std::int64_t count, char* out, std::int32_t room) noexcept {
  const std::int64_t integer = I > 0 ? I : (I == 0 && N == 0 ? 1 : 0);
  const std::int64_t length = ((negative || plus) ? 1 : 0) + integer + 1 + d;
  if (length > room) return length;

  char* o = out;
  std::int64_t next = 0;  // next digit of the string; past its end every digit is 0
  auto take = [&] { return next < count ? digits[next++] : '0'; };
  if (negative)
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

#ifdef __SIZEOF_INT128__
// The everyday field without the digit string: the 17 digits stay one integer, which is cut to
// the P digits that the field shows and rounded half up on the next one, as the string would
// be. Returns false, having written nothing, for zero, infinities and NaNs, for values the
// fast way does not cover and for values below half a unit of the last place: the general
// way takes those.
bool edit_fixed_fast(RealBits value, std::int32_t d, std::int32_t scale, bool plus, char* out,
                     std::int32_t room, std::int64_t& length) noexcept {
  const Parts p = decompose(value);
  if (p.kind != RealClass::finite || p.m == 0) return false;
  int exponent = 0;
  std::uint64_t q = 0;
  if (!leading_digits_fast(p, exponent, q)) return false;
  q = round_to_17(q, exponent);
  std::int64_t I = static_cast<std::int64_t>(exponent) + scale;
  std::int64_t N = I + d;
  if (I < -static_cast<std::int64_t>(d)) return false;
  const std::int64_t M = value.single ? 7 : 16;
  const std::int64_t P = N < M ? N : M;  // 0 <= P <= 16
  // The first P + 1 of the 17 digits: the P shown and the one that decides.
  const std::uint64_t first = q / static_cast<std::uint64_t>(pow10_128(static_cast<int>(16 - P)));
  std::uint64_t shown = first / 10;
  bool negative = p.negative;
  std::int64_t count = P;
  if (first % 10 >= 5) {
    if (++shown == static_cast<std::uint64_t>(pow10_128(static_cast<int>(P)))) {  // 99..9 carried
      count = P + 1;
      ++I;
      ++N;
    }
  } else if (P == 0) {
    negative = false;  // only zeros are shown, and without a sign
  }
  char digits[17];
  for (std::int64_t i = count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + shown % 10);
    shown /= 10;
  }
  length = place(negative, plus, I, N, d, digits, count, out, room);
  return true;
}
#endif

#ifdef __SIZEOF_INT128__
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

// Blanks at the front of a field of width w; the first eight positions are blanked in one
// store, which the text then overwrites where it reaches them.
inline void put_blanks(char* out, int w, int blanks) noexcept {
  if (w >= 8) {
    std::memcpy(out, "        ", 8);
    if (blanks > 8) std::memset(out + 8, ' ', static_cast<std::size_t>(blanks - 8));
  } else {
    for (int i = 0; i < blanks; ++i) out[i] = ' ';
  }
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

// The everyday field straight from the bits, without the 17 digits: X = v x 10^d is m x 10^d
// / 2^f exactly, its integer part S and the remainder in one 128-bit product. Rounding the 17
// digits first and then at d decimals differs from rounding X once only when X's fraction lies
// just below a half, within half a unit of the 17th digit (10^-r of it, r = 17 - digits of S);
// there, and wherever the shown digits would be cut to 7 (single) or 16 (double), the
// 17-digit way decides. False, having written nothing, where this way does not apply.
// D >= 0: the decimals are D, known when compiled (the everyday F8.3's 3), so that the powers
// of ten, the division and the decimal digits' loop are constants; D < 0: `decimals_wanted` says.
template <int D>
bool edit_field_direct(RealBits value, std::int32_t w, std::int32_t decimals_wanted, char* out) noexcept {
  const std::int32_t d = D >= 0 ? D : decimals_wanted;
  if (d > 16) return false;
  const Parts p = decompose(value);
  if (p.kind != RealClass::finite || p.m == 0 || p.e >= 0 || p.e <= -127) return false;
  const int f = -p.e;
  const std::uint64_t cut = value.single ? 10000000ULL : 10000000000000000ULL;
  std::uint64_t whole = 0;
  int up = 0;  // 1: round up, 0: down, -1: too near the half to tell here
  if (d <= 3 && f < 64) {
    // The everyday field in 64 bits: m < 2^53 and 10^d <= 1000 keep the product below 2^63.
    whole = split(p.m * pow10_64(d), f, up);
  } else {
    whole = split(static_cast<u128>(p.m) * pow10_128(d), f, up);  // below 2^107
  }
  if (whole >= cut || up < 0) return false;
  const std::uint64_t shown = whole + static_cast<std::uint64_t>(up);
  std::uint64_t integer_part = divide_by_pow10(shown, d);
  std::uint64_t decimals = shown - integer_part * pow10_64(d);
  const bool negative = p.negative && shown != 0;
  int integer_digits = shown == 0 && d == 0 ? 1 : 0;
  while (integer_digits < 17 && integer_part >= pow10_64(integer_digits)) ++integer_digits;
  const int length = (negative ? 1 : 0) + integer_digits + 1 + d;
  if (length > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return true;
  }
  put_blanks(out, w, w - length);
  char* o = out + w;
  o = put_point_and_decimals(o, decimals, d);
  if (integer_part == 0 && integer_digits == 1) *--o = '0';
  o = put_integer(o, integer_part);
  if (negative) *--o = '-';
  return true;
}

// The field of a value the fast way covers, as `edit_fixed_fast` builds its text, written from
// its right end; false, having written nothing, where `edit_fixed_fast` would refuse.
bool edit_field_fast(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  const Parts p = decompose(value);
  if (p.kind != RealClass::finite || p.m == 0) return false;
  int exponent = 0;
  std::uint64_t q = 0;
  if (!leading_digits_fast(p, exponent, q)) return false;
  q = round_to_17(q, exponent);
  int I = exponent;
  if (I < -d) return false;
  int N = I + d;
  const int M = value.single ? 7 : 16;
  const int P = N < M ? N : M;  // 0 <= P <= 16
  const std::uint64_t first = divide_by_pow10(q, 16 - P);
  std::uint64_t shown = first / 10;
  bool negative = p.negative;
  int count = P;
  if (first % 10 >= 5) {
    if (++shown == static_cast<std::uint64_t>(pow10_128(P))) {  // 99..9 carried
      count = P + 1;
      ++I;
      ++N;
    }
  } else if (P == 0) {
    negative = false;  // only zeros are shown, and without a sign
  }
  // The text: the sign, the I integer digits (a lone 0 when nothing else would stand before
  // the point), the point and d decimals; the digit string is `shown` followed by zeros.
  const int integer = I > 0 ? I : (I == 0 && N == 0 ? 1 : 0);
  const int length = (negative ? 1 : 0) + integer + 1 + d;
  if (length > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return true;
  }
  put_blanks(out, w, w - length);
  char* o = out + w;
  const int zeros = N - count;  // digits past the shown ones
  if (N <= 19 && d <= 16) {
    // The N digits as one integer: the d decimals are its remainder by 10^d.
    std::uint64_t all = shown;
    for (int z = 0; z < zeros; ++z) all *= 10;
    std::uint64_t integer_part = divide_by_pow10(all, d);
    std::uint64_t decimals = all - integer_part * static_cast<std::uint64_t>(pow10_128(d));
    o = put_point_and_decimals(o, decimals, d);
    if (I > 0) {
      o = put_integer(o, integer_part);  // I > 0: its leading digit is not 0
    } else if (integer == 1) {
      *--o = '0';
    }
  } else {
    const int digits = I > 0 ? N : d;  // digits written; the point stands after the d rightmost
    for (int r = 0; r < digits; ++r) {
      if (r == d) *--o = '.';
      if (r < zeros || shown == 0) {
        *--o = '0';
      } else {
        *--o = static_cast<char>('0' + shown % 10);
        shown /= 10;
      }
    }
    if (digits == d) *--o = '.';
    if (I <= 0 && integer == 1) *--o = '0';
  }
  if (negative) *--o = '-';
  return true;
}
#endif

}  // namespace

namespace {

// The field of any other value: its text built by `edit_fixed`, then placed.
[[gnu::noinline]] void edit_field_general(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  char text[EDIT_BUFFER];
  const std::int64_t length = edit_fixed(value, w, d, 0, false, text, EDIT_BUFFER);
  if (length > w) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return;
  }
  const auto blanks = static_cast<std::size_t>(w - length);
  std::memset(out, ' ', blanks);
  std::memcpy(out + blanks, text, static_cast<std::size_t>(length));
}

}  // namespace

void edit_fixed_field(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
#ifdef __SIZEOF_INT128__
  if (d == 3 ? edit_field_direct<3>(value, w, d, out) : edit_field_direct<-1>(value, w, d, out)) return;
  if (edit_field_fast(value, w, d, out)) return;
#endif
  edit_field_general(value, w, d, out);
}

std::int64_t edit_fixed(RealBits value, std::int32_t w, std::int32_t d, std::int32_t scale,
                        bool plus, char* out, std::int32_t room) noexcept {
  if (w < 0) w = 0;
  if (d < 0) d = 0;
#ifdef __SIZEOF_INT128__
  std::int64_t fast_length = 0;
  if (edit_fixed_fast(value, d, scale, plus, out, room, fast_length)) return fast_length;
#endif
  DecimalDigits dd = decimal_digits(value);

  if (dd.kind != RealClass::finite) {
    const char* text = non_finite_text(dd.kind);
    const auto len = static_cast<std::int32_t>(std::strlen(text));
    if (w <= room)
      for (std::int32_t i = 0; i < w; ++i) out[i] = i < len ? text[i] : '.';
    return w;
  }

  // Integer digits I and digits needed N, in 64 bits: the scale factor may be any 32-bit value.
  char* digits = dd.digits;
  std::int64_t count = dd.count;
  bool negative = dd.negative;
  const bool zero = count == 1 && digits[0] == '0';
  std::int64_t I = zero ? 0 : static_cast<std::int64_t>(dd.exponent) + scale;
  std::int64_t N = zero ? d : I + d;
  char one_more[18];  // "1" and up to 16 zeros after a carry through every digit

  if (I < -static_cast<std::int64_t>(d)) {  // below half a unit of the last place: all zeros
    I = -static_cast<std::int64_t>(d);
    N = 0;
    negative = false;
  } else {
    const std::int64_t M = value.single ? 7 : 16;
    const std::int64_t P = N < M ? N : M;
    if (count > P) {
      const bool up = digits[P] >= '5';
      count = P;
      if (!up) {
        if (negative && count == 0) negative = false;
      } else if (P == 0) {
        digits[0] = '1';
        count = 1;
        ++I;
        ++N;
      } else {
        std::int64_t i = P - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
          ++digits[i];
        } else {
          one_more[0] = '1';
          std::memset(one_more + 1, '0', static_cast<std::size_t>(P));
          digits = one_more;
          count = P + 1;
          ++I;
          ++N;
        }
      }
    }
  }

  return place(negative, plus, I, N, d, digits, count, out, room);
}

}  // namespace recio
