// The digits of a value, from its bits.
//
// The digit string is the exact decimal expansion of m x 2^e rounded half up at 17 significant
// digits. Both ways below find q = floor(v x 10^k), the first 18 significant digits of the
// exact expansion, and round on the 18th. The fast way does it in one 128-bit product (or
// quotient) wherever that is exact, which covers every value from about 1e-4 to 1e38; the slow
// way does the same with a fixed-size big integer for the rest.
#include "recio/decimal_digits.hpp"

namespace recio {

using detail::Parts;

namespace {

constexpr std::uint64_t TEN17 = 100000000000000000ULL;
constexpr std::uint64_t TEN18 = 1000000000000000000ULL;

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

#ifdef __SIZEOF_INT128__
using detail::u128;

struct Pow10 {
  u128 value[39];
  constexpr Pow10() : value() {
    value[0] = 1;
    for (int i = 1; i < 39; ++i) value[i] = value[i - 1] * 10;
  }
};
constexpr Pow10 POW10;  // 10^0 ... 10^38, all below 2^128
constexpr u128 pow10_128(int k) { return POW10.value[k]; }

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
  exponent = detail::estimate_exponent(p);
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

// The 18 leading digits of a finite nonzero value the slow way, with its decimal exponent.
std::uint64_t leading_digits_slow(const Parts& p, int& exponent) noexcept {
  exponent = detail::estimate_exponent(p);
  std::uint64_t q = scaled_slow(p, 18 - exponent);
  if (q < TEN17) {
    --exponent;
    q = scaled_slow(p, 18 - exponent);
  }
  return q;
}

// Stores the 17 digits of q without trailing zeros.
void store(const Parts& p, detail::Significant s, DecimalDigits& r) noexcept {
  r.kind = RealClass::finite;
  r.negative = p.negative;
  r.exponent = s.exponent;
  for (int i = 16; i >= 0; --i) {
    r.digits[i] = static_cast<char>('0' + s.q % 10);
    s.q /= 10;
  }
  int count = 17;
  while (r.digits[count - 1] == '0') --count;
  r.count = count;
}

// The digits of zero, an infinity or a NaN; false for any other value.
bool special(const Parts& p, DecimalDigits& r) noexcept {
  if (p.kind != RealClass::finite) {
    r = DecimalDigits{};
    r.kind = p.kind;
    r.negative = p.negative;
    return true;
  }
  if (p.m == 0) {
    r = DecimalDigits{};
    r.digits[0] = '0';
    r.count = 1;
    return true;
  }
  return false;
}

}  // namespace

namespace detail {

Significant significant_digits(const Parts& p) noexcept {
  Significant s;
  std::uint64_t q = 0;
  if (!leading_digits_fast(p, s.exponent, q)) q = leading_digits_slow(p, s.exponent);
  s.q = round_to_17(q, s.exponent);
  return s;
}

bool decimal_digits_fast(RealBits value, DecimalDigits& result) noexcept {
  const Parts p = decompose(value);
  if (special(p, result)) return true;
  Significant s;
  std::uint64_t q = 0;
  if (!leading_digits_fast(p, s.exponent, q)) return false;
  s.q = round_to_17(q, s.exponent);
  store(p, s, result);
  return true;
}

DecimalDigits decimal_digits_slow(RealBits value) noexcept {
  DecimalDigits result;
  const Parts p = decompose(value);
  if (special(p, result)) return result;
  Significant s;
  const std::uint64_t q = leading_digits_slow(p, s.exponent);
  s.q = round_to_17(q, s.exponent);
  store(p, s, result);
  return result;
}

}  // namespace detail

DecimalDigits decimal_digits(RealBits value) noexcept {
  DecimalDigits result;
  const Parts p = detail::decompose(value);
  if (!special(p, result)) store(p, detail::significant_digits(p), result);
  return result;
}

}  // namespace recio
