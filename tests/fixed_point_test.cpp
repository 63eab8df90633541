// Fixed-point editing: the field texts of the edge cases, the digit string held against an
// exact decimal expansion, and the floating-point environment left untouched.
#include "recio/fixed_point.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace recio {
namespace {

std::string field(RealBits v, int w, int d, int scale = 0, bool plus = false) {
  char buf[EDIT_BUFFER];
  const std::int64_t n = edit_fixed(v, w, d, scale, plus, buf, EDIT_BUFFER);
  std::string text = n <= EDIT_BUFFER ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  // Placed as a field of w positions: right-justified, or w asterisks.
  if (n > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w - n), ' ') + text;
}

RealBits f32(float v) { return real_bits(v); }
RealBits f64(double v) { return real_bits(v); }
RealBits bits64(std::uint64_t b) { return {b, false}; }
RealBits bits32(std::uint32_t b) { return {b, true}; }

struct Case {
  const char* what;
  RealBits value;
  int w, d;
  const char* text;
};

TEST(FixedPoint, FieldTexts) {
  const Case cases[] = {
      // F8.3, single-precision items.
      {"0.0", f32(0.0f), 8, 3, "    .000"},
      {"0.5", f32(0.5f), 8, 3, "    .500"},
      {"1.0", f32(1.0f), 8, 3, "   1.000"},
      {"10.1 stored above", f32(10.1f), 8, 3, "  10.100"},
      {"273.15 stored below", f32(273.15f), 8, 3, " 273.150"},
      {"-5.0", f32(-5.0f), 8, 3, "  -5.000"},
      {"0.0006 rounds up from nothing", f32(0.0006f), 8, 3, "    .001"},
      {"-0.0004 loses its sign", f32(-0.0004f), 8, 3, "    .000"},
      {"999.9995 carries through", f32(999.9995f), 8, 3, "1000.000"},
      {"1234.5677", f32(1234.5677f), 8, 3, "1234.568"},
      {"10000 too wide", f32(10000.0f), 8, 3, "********"},
      {"single shows 7 digits", f32(123456789.0f), 14, 3, " 123456800.000"},
      {"single -0.0", f32(-0.0f), 8, 3, "    .000"},
      // F8.3, double-precision items.
      {"0.0", f64(0.0), 8, 3, "    .000"},
      {"-0.0", f64(-0.0), 8, 3, "    .000"},
      {"0.0625 halfway rounds up", f64(0.0625), 8, 3, "    .063"},
      {"0.1235 stored below, 17 digits end in 5", f64(0.1235), 8, 3, "    .124"},
      {"0.00049", f64(0.00049), 8, 3, "    .000"},
      {"0.0005", f64(0.0005), 8, 3, "    .001"},
      {"Cv/R at 100 K", f64(1.4888071485556136), 8, 3, "   1.489"},
      {"2.9999", f64(2.9999), 8, 3, "   3.000"},
      {"-0.5", f64(-0.5), 8, 3, "   -.500"},
      {"-0.0006", f64(-0.0006), 8, 3, "   -.001"},
      {"9999.9996 carries out of the field", f64(9999.9996), 8, 3, "********"},
      {"-1000.0", f64(-1000.0), 8, 3, "********"},
      {"tiny", f64(1e-300), 8, 3, "    .000"},
      {"smallest subnormal", bits64(1), 8, 3, "    .000"},
      {"double shows 16 digits", f64(0.1), 22, 20, " .10000000000000000000"},
      {"largest double", f64(1.7976931348623157e308), 8, 3, "********"},
      {"+infinity", bits64(0x7FF0000000000000ULL), 8, 3, "1#INF..."},
      {"-infinity", bits64(0xFFF0000000000000ULL), 8, 3, "1#INF..."},
      {"quiet NaN", bits64(0x7FF8000000000000ULL), 8, 3, "1#QNAN.."},
      {"quiet NaN, sign set, more fraction", bits64(0xFFF8000000000001ULL), 8, 3, "1#QNAN.."},
      {"signalling NaN", bits64(0x7FF0000000000001ULL), 8, 3, "1#SNAN.."},
      {"indefinite", bits64(0xFFF8000000000000ULL), 8, 3, "1#IND..."},
      {"single signalling NaN", bits32(0x7F800001u), 8, 3, "1#SNAN.."},
      {"single indefinite", bits32(0xFFC00000u), 8, 3, "1#IND..."},
      {"infinity cut to w", bits64(0x7FF0000000000000ULL), 3, 1, "1#I"},
      // Other widths.
      {"F8.0 of 0.3", f64(0.3), 8, 0, "      0."},
      {"F8.0 of -0.3", f64(-0.3), 8, 0, "      0."},
      {"F8.0 of 2.5", f64(2.5), 8, 0, "      3."},
      {"F8.0 of 0.0", f64(0.0), 8, 0, "      0."},
      {"F4.3 of 0.5", f64(0.5), 4, 3, ".500"},
      {"F4.3 of -0.5", f64(-0.5), 4, 3, "****"},
      {"F0.0", f64(1.0), 0, 0, ""},
      {"F3.0 of 0.96 carries from nothing", f64(0.96), 3, 0, " 1."},
      {"F6.1 of 0.04 is tiny", f64(0.04), 6, 1, "    .0"},
      {"F6.1 of -0.06", f64(-0.06), 6, 1, "   -.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field(c.value, c.w, c.d), c.text) << c.what << " F" << c.w << "." << c.d;
  }
}

TEST(FixedPoint, ScaleFactorAndPlusSign) {
  EXPECT_EQ(field(f64(1.0), 8, 3, 0, true), "  +1.000");
  EXPECT_EQ(field(f64(-1.0), 8, 3, 0, true), "  -1.000");
  EXPECT_EQ(field(f64(0.0), 8, 3, 0, true), "   +.000");
  EXPECT_EQ(field(f64(1.2345), 8, 3, 1), "  12.345");
  EXPECT_EQ(field(f64(1.2345), 8, 3, -1), "    .123");
  EXPECT_EQ(field(f64(1.0), 8, 3, 2147483647), "********");
  EXPECT_EQ(field(f64(1.0), 8, 3, -2147483647), "    .000");
}

// A field text longer than the editing buffer is measured but never written.
TEST(FixedPoint, LongFieldTextIsMeasuredNotWritten) {
  char buf[EDIT_BUFFER + 16];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(edit_fixed(f64(1.0), 600, 550, 0, false, buf, EDIT_BUFFER), 552);
  for (std::size_t i = 0; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << i;
  EXPECT_EQ(edit_fixed(f64(1e300), 600, 2147483647, 0, false, buf, EDIT_BUFFER),
            std::int64_t{301} + 1 + 2147483647);
  EXPECT_EQ(edit_fixed(bits64(0x7FF0000000000000ULL), 600, 3, 0, false, buf, EDIT_BUFFER), 600);
  for (std::size_t i = 0; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << i;
}

std::string digits_of(const DecimalDigits& d) { return std::string(d.digits, static_cast<std::size_t>(d.count)); }

// 1000000000000000.25 has exactly 18 significant digits, the last a 5 behind an even digit:
// half up gives ...03, the round-half-even of printf gives ...02.
TEST(FixedPoint, HalfUpAtSeventeenDigitsIsNotHalfEven) {
  const double v = 1000000000000000.25;
  const DecimalDigits d = decimal_digits(real_bits(v));
  EXPECT_EQ(digits_of(d), "10000000000000003");
  EXPECT_EQ(d.exponent, 16);
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.16e", v);
  EXPECT_STREQ(printed, "1.0000000000000002e+15");
}

// ---- The exact reference: m x 2^e expanded in base 10^9, then rounded by the 18th digit.

struct Exact {
  bool negative;
  int exponent;
  std::string digits;
};

using Limbs = std::vector<std::uint32_t>;  // base 10^9, least significant first

void multiply(Limbs& n, std::uint32_t by) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : n) {
    const std::uint64_t t = static_cast<std::uint64_t>(limb) * by + carry;
    limb = static_cast<std::uint32_t>(t % 1000000000u);
    carry = t / 1000000000u;
  }
  while (carry != 0) {
    n.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
    carry /= 1000000000u;
  }
}

std::string decimal(const Limbs& n) {
  std::string s = std::to_string(n.back());
  char part[16];
  for (std::size_t i = n.size() - 1; i-- > 0;) {
    std::snprintf(part, sizeof part, "%09u", n[i]);
    s += part;
  }
  return s;
}

// The exact expansion rounded half up to 17 digits, trailing zeros removed.
Exact reference(std::uint64_t m, int e, bool negative) {
  Limbs n{static_cast<std::uint32_t>(m % 1000000000u), static_cast<std::uint32_t>(m / 1000000000u % 1000000000u),
          static_cast<std::uint32_t>(m / 1000000000000000000u)};
  while (n.size() > 1 && n.back() == 0) n.pop_back();
  int exponent;
  if (e >= 0) {
    for (int left = e; left > 0; left -= 29) multiply(n, 1u << (left < 29 ? left : 29));
    exponent = 0;
  } else {
    // m / 2^f = m 5^f / 10^f
    for (int left = -e; left > 0; left -= 13) {
      std::uint32_t p = 1;
      for (int k = 0; k < (left < 13 ? left : 13); ++k) p *= 5;
      multiply(n, p);
    }
    exponent = e;
  }
  std::string s = decimal(n);
  exponent += static_cast<int>(s.size());
  if (s.size() > 17) {
    const bool up = s[17] >= '5';
    s.resize(17);
    if (up) {
      int i = 16;
      while (i >= 0 && s[static_cast<std::size_t>(i)] == '9') s[static_cast<std::size_t>(i--)] = '0';
      if (i < 0) {
        s = "1" + s.substr(0, 16);
        ++exponent;
      } else {
        ++s[static_cast<std::size_t>(i)];
      }
    }
  }
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  return {negative, exponent, s};
}

Exact reference(RealBits v) {
  if (v.single) {
    const auto b = static_cast<std::uint32_t>(v.bits);
    const std::uint32_t exp = (b >> 23) & 0xFF, frac = b & 0x7FFFFF;
    return reference(exp ? (frac | 0x800000u) : frac, exp ? static_cast<int>(exp) - 150 : -149, (b >> 31) != 0);
  }
  const std::uint64_t exp = (v.bits >> 52) & 0x7FF, frac = v.bits & 0xFFFFFFFFFFFFFULL;
  return reference(exp ? (frac | (1ULL << 52)) : frac, exp ? static_cast<int>(exp) - 1075 : -1074,
                   (v.bits >> 63) != 0);
}

void check_against_reference(RealBits v) {
  const Exact want = reference(v);
  const DecimalDigits slow = detail::decimal_digits_slow(v);
  ASSERT_EQ(digits_of(slow), want.digits) << std::hex << v.bits;
  ASSERT_EQ(slow.exponent, want.exponent) << std::hex << v.bits;
  ASSERT_EQ(slow.negative, want.negative) << std::hex << v.bits;
  DecimalDigits fast;
  if (detail::decimal_digits_fast(v, fast)) {
    ASSERT_EQ(digits_of(fast), want.digits) << std::hex << v.bits;
    ASSERT_EQ(fast.exponent, want.exponent) << std::hex << v.bits;
    ASSERT_EQ(fast.negative, want.negative) << std::hex << v.bits;
  }
}

TEST(FixedPoint, DigitsMatchTheExactExpansion) {
  std::mt19937_64 rng(20261218);
  std::vector<RealBits> values;
  // Every finite bit pattern, any exponent.
  for (int k = 0; k < 20000; ++k) {
    std::uint64_t b = rng();
    if (((b >> 52) & 0x7FF) == 0x7FF) continue;
    if ((b << 1) == 0) continue;  // zero has its own rule
    values.push_back(bits64(b));
  }
  // The range a heat-capacity table lives in.
  std::uniform_real_distribution<double> exponent(-7.0, 7.0);
  for (int k = 0; k < 20000; ++k) {
    const double x = std::pow(10.0, exponent(rng));
    values.push_back(f64(x));
    values.push_back(f32(static_cast<float>(x)));
  }
  // Single-precision bit patterns.
  for (int k = 0; k < 20000; ++k) {
    const auto b = static_cast<std::uint32_t>(rng());
    if (((b >> 23) & 0xFF) == 0xFF || (b & 0x7FFFFFFF) == 0) continue;
    values.push_back(bits32(b));
  }
  // The extremes and the halfway cases near them.
  for (std::uint64_t b : {1ULL, 0xFFFFFFFFFFFFFULL, 0x10000000000000ULL, 0x7FEFFFFFFFFFFFFFULL,
                          0x430C6BF526340000ULL /* 1e15 */, 0x3FB999999999999AULL /* 0.1 */})
    values.push_back(bits64(b));
  values.push_back(f64(1000000000000000.25));
  values.push_back(f64(9.9999999999999995e22));
  for (RealBits v : values) {
    check_against_reference(v);
    if (HasFatalFailure()) return;
  }
}

// Fw.d built the plain way from the digit string, step by step: the reference for the field
// texts, which the editor builds by quicker ways for everyday values.
std::string reference_text(RealBits v, int d, int scale, bool plus) {
  const DecimalDigits dd = decimal_digits(v);
  std::string s(dd.digits, static_cast<std::size_t>(dd.count));
  bool negative = dd.negative;
  const int M = v.single ? 7 : 16;
  const int E = dd.exponent + scale;
  int I = s == "0" ? 0 : E;
  int N = s == "0" ? d : E + d;
  if (I < -d) {
    I = -d;
    N = 0;
    negative = false;
  } else {
    const int P = std::min(M, N);
    if (static_cast<int>(s.size()) > P) {
      const char dropped = s[static_cast<std::size_t>(P)];
      s.resize(static_cast<std::size_t>(P));
      if (dropped < '5') {
        if (s.find_first_not_of('0') == std::string::npos) negative = false;
      } else if (P == 0) {
        s = "1";
        ++I;
        ++N;
      } else {
        int k = P - 1;
        while (k >= 0 && s[static_cast<std::size_t>(k)] == '9') s[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
          ++s[static_cast<std::size_t>(k)];
        } else {
          s = "1" + std::string(static_cast<std::size_t>(P), '0');
          ++I;
          ++N;
        }
      }
    }
  }
  std::size_t next = 0;
  auto digit = [&] { return next < s.size() ? s[next++] : '0'; };
  std::string text = negative ? "-" : plus ? "+" : "";
  if (I == 0 && N == 0) text += '0';
  if (I > 0) {
    for (int k = 0; k < I; ++k) text += digit();
    N -= I;
  }
  text += '.';
  if (I < 0) text.append(static_cast<std::size_t>(-I), '0');
  for (int k = 0; k < N; ++k) text += digit();
  return text;
}

// Every way to a field text gives the text of the plain way, over values of every size and
// the single and double items the sweep writes.
TEST(FixedPoint, FieldTextsMatchThePlainWay) {
  std::mt19937_64 random(20261218);
  auto check = [&](RealBits v, int d, int scale, bool plus) {
    char buf[EDIT_BUFFER];
    const std::int64_t n = edit_fixed(v, 40, d, scale, plus, buf, EDIT_BUFFER);
    const std::string want = reference_text(v, d, scale, plus);
    ASSERT_LE(n, EDIT_BUFFER);
    ASSERT_EQ(std::string(buf, static_cast<std::size_t>(n)), want)
        << std::hex << v.bits << (v.single ? " single" : " double") << std::dec << " d=" << d << " scale=" << scale;
  };
  std::uniform_real_distribution<double> sweep(-2000.0, 20000.0);
  std::uniform_int_distribution<int> decimals(0, 8);
  for (int i = 0; i < 200000; ++i) {
    const double x = sweep(random);
    check(real_bits(x), 3, 0, false);
    check(real_bits(static_cast<float>(x)), 3, 0, false);
    // Values of every exponent, as bits.
    const std::uint64_t b = random();
    const RealBits any_double{b, false};
    const RealBits any_single{b & 0xFFFFFFFFu, true};
    const int d = decimals(random);
    if (decimal_digits(any_double).kind == RealClass::finite && ((b >> 52) & 0x7FF) < 0x440)
      check(any_double, d, 0, false);
    if (decimal_digits(any_single).kind == RealClass::finite) check(any_single, d, 0, (b >> 40) & 1);
    if (HasFatalFailure()) return;
  }
  // Values a rounding carries across every digit, and ties at the last decimal.
  for (double x : {0.9995, 9.9995, 99.9995, 999.9995, 0.0005, 0.0625, -0.0625, 0.1235, 2.5, -2.5, 1e15 + 0.25})
    for (int d : {0, 1, 2, 3, 4}) {
      check(real_bits(x), d, 0, false);
      check(real_bits(static_cast<float>(x)), d, 0, false);
      check(real_bits(x), d, 2, true);
    }
}

// The field as the plan places it in the record, edited straight into place, is the text of
// edit_fixed right-justified in w positions (or w asterisks), for every kind of value, every
// width it takes and decimals up to past the width.
TEST(FixedPoint, FieldInPlaceMatchesTheEditedText) {
  std::mt19937_64 random(1812);
  std::uniform_int_distribution<int> width(1, FIELD_MAX), decimals(0, 20);
  std::uniform_real_distribution<double> sweep(-2000.0, 20000.0), small(0.0, 1.0);
  auto check = [&](RealBits v, int w, int d) {
    char out[FIELD_MAX + 2];
    out[w] = '#';  // nothing is written past the field
    edit_fixed_field(v, w, d, out);
    ASSERT_EQ(out[w], '#');
    ASSERT_EQ(std::string(out, static_cast<std::size_t>(w)), field(v, w, d))
        << std::hex << v.bits << (v.single ? " single" : " double") << std::dec << " w=" << w << " d=" << d;
  };
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t b = random();
    const int w = width(random), d = decimals(random);
    const double x = i % 3 == 0 ? sweep(random) : i % 3 == 1 ? std::ldexp(small(random), -(i % 40)) : 0.0;
    check(real_bits(x), 8, 3);
    check(real_bits(static_cast<float>(x)), 8, 3);
    check(real_bits(x), w, d);
    check(RealBits{b, false}, w, d);  // every exponent, infinities and NaNs included
    check(RealBits{b & 0xFFFFFFFFu, true}, w, d);
    if (HasFatalFailure()) return;
  }
  for (double x : {0.9995, 9.9995, 99.9995, 999.9995, 9999.9995, 99999.9995, 0.0005, 0.00049999999999999, -0.0004,
                   -0.0005, 0.0, -0.0, 1e15 + 0.25, 1e19, 1e30, 123456789.125, 1.2344999999999999, 2.0004999999999997,
                   0.12349999999999999, -7.0005, 9999.9995, 1234567.0005})
    for (int w : {1, 4, 5, 8, 12, 30, FIELD_MAX})
      for (int d : {0, 1, 3, 16, 17}) {
        check(real_bits(x), w, d);
        check(real_bits(static_cast<float>(x)), w, d);
      }
}

// A double within half a unit of its 17th digit below a rounding half: its 17 digits round up
// to the half, which then rounds up, though the value itself lies below it. Edited in place and
// through the text, for the everyday F8.3 and for other decimals; beside them the values just
// off those halves.
TEST(FixedPoint, SeventeenDigitsJustBelowAHalfRoundUp) {
  const struct {
    double value;
    int w, d;
    const char* field;
  } cases[] = {
      {1.0125, 8, 3, "   1.013"},  // 1.01249999999999995559...
      {1.0505, 8, 3, "   1.051"},  // 1.05049999999999998934...
      {-1.0125, 8, 3, "  -1.013"},
      {0.1235, 8, 3, "    .124"},   // 0.12349999999999999866...
      {0.0125, 8, 3, "    .013"},   // above the half itself
      {1.075, 8, 2, "    1.08"},    // 1.07499999999999995559...
      {1.000065, 10, 5, "   1.00007"},
      {std::nextafter(1.0125, 0.0), 8, 3, "   1.012"},
      {std::nextafter(1.0505, 0.0), 8, 3, "   1.050"},
      {1.0005, 8, 3, "   1.000"},   // 1.00049999999999994493...: its 17 digits stay below
  };
  for (const auto& c : cases) {
    char out[FIELD_MAX];
    edit_fixed_field(real_bits(c.value), c.w, c.d, out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.w)), c.field) << c.value << " F" << c.w << "." << c.d;
    EXPECT_EQ(field(real_bits(c.value), c.w, c.d), c.field) << c.value << " F" << c.w << "." << c.d;
  }
}

// The direct way to a field, wherever it takes a value, gives the general way's bytes: a table
// of edges (a value whose digits reach what it shows, a tie, a carry into a new digit, a value
// shown as zeros), a large random sample of doubles and singles under every decimals up to 16,
// and the halves of the last decimal next to every power of ten. The table's fields of 3, 4 and
// 5 decimals take the direct way for everyday values.
TEST(FixedPoint, TheDirectWayIsTheGeneralWay) {
  auto both = [](RealBits v, int w, int d) {
    char direct[FIELD_MAX], general[FIELD_MAX];
    const bool taken = detail::edit_field_direct(v, w, d, direct);
    detail::edit_field_by_digits(v, w, d, general);
    return std::make_pair(taken ? std::string(direct, static_cast<std::size_t>(w)) : std::string("(not taken)"),
                          std::string(general, static_cast<std::size_t>(w)));
  };
  const struct {
    RealBits value;
    int w, d;
    const char* field;
  } cases[] = {
      {f32(1000000.0625f), 12, 1, "   1000000.0"},  // 7 digits shown: the 8th is rounded away
      {f32(999999.9375f), 12, 1, "    999999.9"},
      {f32(9999999.0f), 12, 1, "   9999999.0"},
      {f64(1e15 + 0.25), 20, 1, "  1000000000000000.0"},  // 16 digits shown
      {f64(1e14 + 0.25), 20, 1, "   100000000000000.3"},  // a tie rounds up
      {f64(0.0625), 8, 3, "    .063"},
      {f64(-0.0004), 8, 3, "    .000"},
      {f64(-0.0005), 8, 3, "   -.001"},
      {f64(9.9995), 8, 3, "   9.999"},   // 9.99949999999999938893...
      {f64(9.9996), 8, 3, "  10.000"},   // a carry into a new digit
      {f64(620917442656680.0), 40, 8, "                620917442656680.00000000"},  // X past 2^64
      {f64(99.9995), 8, 4, " 99.9995"},
      {f32(0.5f), 4, 0, "  1."},
      {f32(0.25f), 4, 0, "  0."},
      {f64(1.4888071485556136), 16, 5, "         1.48881"},
  };
  for (const auto& c : cases) {
    const auto [direct, general] = both(c.value, c.w, c.d);
    EXPECT_EQ(general, c.field) << std::hex << c.value.bits << " F" << std::dec << c.w << "." << c.d;
    if (direct != "(not taken)") {
      EXPECT_EQ(direct, general) << std::hex << c.value.bits << " F" << std::dec << c.w << "." << c.d;
    }
  }
  char out[FIELD_MAX];
  for (int d : {3, 4, 5}) {
    EXPECT_TRUE(detail::edit_field_direct(f64(1.4888071485556136), 16, d, out)) << d;
    EXPECT_TRUE(detail::edit_field_direct(f32(27.315f), 16, d, out)) << d;
  }

  std::mt19937_64 random(39);
  std::uniform_int_distribution<int> decimals(0, 16), exponent(-20, 20);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  auto check = [&](RealBits v, int d) {
    const auto [direct, general] = both(v, FIELD_MAX, d);
    if (direct != "(not taken)") {
      ASSERT_EQ(direct, general) << std::hex << v.bits << (v.single ? " single" : " double") << std::dec << " d=" << d;
    }
  };
  for (int i = 0; i < 1000000; ++i) {
    const double x = (i % 2 ? -1 : 1) * unit(random) * std::pow(10.0, exponent(random));
    const int d = i % 4 == 0 ? 3 : decimals(random);
    check(real_bits(x), d);
    check(real_bits(static_cast<float>(x)), d);
    if (HasFatalFailure()) return;
  }
  // The halves of the d-th decimal next to 10^k, and the values one bit either side.
  for (int d = 0; d <= 16; ++d)
    for (int k = -d; k <= 17; ++k)
      for (double sign : {1.0, -1.0}) {
        const double half = 0.5 * std::pow(10.0, -d);
        for (double x : {std::pow(10.0, k) - half, std::pow(10.0, k) + half}) {
          for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)}) {
            check(real_bits(sign * y), d);
            check(real_bits(static_cast<float>(sign * y)), d);
            const float f = static_cast<float>(sign * y);
            check(real_bits(std::nextafter(f, 0.0f)), d);
            check(real_bits(std::nextafter(f, 1e30f)), d);
          }
        }
        if (HasFatalFailure()) return;
      }
}

// The everyday field, edited in line straight into its eight to sixteen positions, is the general
// way's field: random singles and doubles of everyday magnitudes under 0 to 7 decimals, their
// halves of the last decimal and the values one bit either side, and a field's neighbours left
// as they were. Those fields lie past the widths the sample above edits.
TEST(FixedPoint, TheEverydayFieldIsTheGeneralWay) {
  auto check = [](RealBits v, int w, int d) {
    char everyday[FIELD_MAX + 2], general[FIELD_MAX];
    std::memset(everyday, '#', sizeof everyday);
    edit_fixed_field(v, w, d, everyday + 1);
    detail::edit_field_by_digits(v, w, d, general);
    ASSERT_EQ(std::string(everyday + 1, static_cast<std::size_t>(w)), std::string(general, static_cast<std::size_t>(w)))
        << std::hex << v.bits << (v.single ? " single" : " double") << std::dec << " F" << w << "." << d;
    ASSERT_EQ(everyday[0], '#');
    ASSERT_EQ(everyday[w + 1], '#');
  };
  std::mt19937_64 random(3917);
  std::uniform_int_distribution<int> decimals(0, 7), width(8, 16), exponent(-4, 4);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 400000; ++i) {
    const double x = (i % 3 == 0 ? -1 : 1) * unit(random) * std::pow(10.0, exponent(random));
    const int d = i % 2 == 0 ? 3 : decimals(random);
    const int w = i % 4 < 2 ? 8 : width(random);
    check(real_bits(x), w, d);
    check(real_bits(static_cast<float>(x)), w, d);
    if (HasFatalFailure()) return;
  }
  for (int d = 0; d <= 7; ++d)
    for (int w : {8, 9, 16}) {
      const double unit_d = std::pow(10.0, -d);
      for (int k = 0; k < 2000; ++k) {
        const double x = (k + 0.5) * unit_d * (k % 7 == 0 ? 1013.0 : 1.0);
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300), -x}) {
          check(real_bits(y), w, d);
          check(real_bits(static_cast<float>(y)), w, d);
        }
        if (HasFatalFailure()) return;
      }
    }
}

// The fast path covers everyday magnitudes; the slow path the rest.
TEST(FixedPoint, FastPathCoversTheTableRange) {
  DecimalDigits d;
  for (double x : {1e-4, 0.0625, 1.4888071485556136, 273.15, 9999.9996, 1e20, 1e38})
    EXPECT_TRUE(detail::decimal_digits_fast(real_bits(x), d)) << x;
  EXPECT_FALSE(detail::decimal_digits_fast(real_bits(1e-300), d));
  EXPECT_FALSE(detail::decimal_digits_fast(real_bits(1e300), d));
}

// Editing raises no floating-point exception whatever the bits, signalling NaNs included.
TEST(FixedPoint, RaisesNoFloatingPointException) {
  const std::uint64_t doubles[] = {0x7FF0000000000001ULL, 0xFFF0000000000001ULL, 0x7FF8000000000000ULL,
                                   0xFFF8000000000000ULL, 0x7FF0000000000000ULL, 1ULL,
                                   0x7FEFFFFFFFFFFFFFULL, 0x8000000000000000ULL};
  const std::uint32_t singles[] = {0x7F800001u, 0xFFC00000u, 0x7F800000u, 1u, 0x7F7FFFFFu, 0x80000000u};
  char buf[EDIT_BUFFER];
  std::feclearexcept(FE_ALL_EXCEPT);
  for (std::uint64_t b : doubles) edit_fixed(bits64(b), 8, 3, 0, false, buf, EDIT_BUFFER);
  for (std::uint32_t b : singles) edit_fixed(bits32(b), 8, 3, 0, false, buf, EDIT_BUFFER);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

}  // namespace
}  // namespace recio
