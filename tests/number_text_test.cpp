// Integer and real text of free-form input, on their own: values, error codes, rounding, and
// the floating-point traps left untouched.
#include "recio/number_text.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;
using recio::parse_int32;
using recio::parse_real32;
using recio::detail::parse_real64;

struct IntCase {
  std::string_view text;
  std::int32_t value;
  int error;
};

TEST(IntegerText, ValuesAndErrors) {
  const IntCase cases[] = {
      {"7", 7, 0},
      {"+7", 7, 0},
      {"-7", -7, 0},
      {"007", 7, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"+", 0, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483647", -2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"2147483648", 0, 100},
      {"-02147483648", 0, 100},
      {"+2147483648", 0, 100},
      {"99999999999999999999999", 0, 100},
      {"7.0", 0, 101},
      {"1E3", 0, 101},
      {"1-2", 0, 101},
      {"--1", 0, 101},
      {"+-1", 0, 101},
      {"12a", 0, 101},
      {"1 2", 0, 101},
      // Bases.
      {"2#101", 5, 0},
      {"#ff", 255, 0},
      {"#FF", 255, 0},
      {"00#ff", 255, 0},
      {"+#10", 16, 0},
      {"-16#FF", -255, 0},
      {"8#777", 511, 0},
      {"36#Zz", 35 * 36 + 35, 0},
      {"16#", 0, 0},
      {"16#FFFFFFFF", -1, 0},
      {"16#80000000", INT32_MIN, 0},
      {"-16#FFFFFFFF", 1, 0},
      {"2#11111111111111111111111111111111", -1, 0},
      {"16#100000000", 0, 100},
      {"10#2147483647", 2147483647, 0},
      {"10#2147483648", 0, 100},
      {"37#1", 0, 303},
      {"1#0", 0, 303},
      {"99999999999#1", 0, 100},
      {"2#1#0", 0, 302},
      {"#1#", 0, 302},
      {"2#102", 0, 101},
      {"16#G", 0, 101},
      {"16#-1", 0, 101},
      {"2#1 0", 0, 101},
      // A NUL ends the text anywhere; a Ctrl+Z only among the decimal digits.
      {"12\x1A"
       "34",
       12, 0},
      {"\x1A"
       "5",
       0, 0},
      {"-\x1A", 0, 0},
      {"-2147483648\x1A"
       "9",
       INT32_MIN, 0},
      {"12\0ab"sv, 12, 0},
      {"16#F\0G"sv, 15, 0},
      {"\0"sv, 0, 0},
      {"16#\x1A", 0, 101},
      {"1.\x1A", 0, 101},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const recio::IntText got = parse_int32(c.text);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.value, c.value);
  }
}

struct RealCase {
  std::string_view text;
  float value;
  int error;
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RealText, FormValuesAndErrors) {
  const RealCase cases[] = {
      {"5", 5.0F, 0},
      {"5.", 5.0F, 0},
      {"+5.0", 5.0F, 0},
      {".5", 0.5F, 0},
      {"-.5", -0.5F, 0},
      {"5.25", 5.25F, 0},
      {"3.0E2", 300.0F, 0},
      {"1D1", 10.0F, 0},
      {"1d1", 10.0F, 0},
      {"1e+1", 10.0F, 0},
      {"4+2", 400.0F, 0},
      {"2+4", 20000.0F, 0},
      {"1.5D2", 150.0F, 0},
      {"1.5-3", static_cast<float>(0.0015), 0},
      {"1.5E-3", static_cast<float>(0.0015), 0},
      {"000300.000", 300.0F, 0},
      {"0.1", static_cast<float>(0.1), 0},
      {"0", 0.0F, 0},
      {"-0", -0.0F, 0},
      {"-0.0E5", -0.0F, 0},
      {"0E9999", 0.0F, 0},
      {"0E99999999999999999999", 0.0F, 0},
      {"-0.000", -0.0F, 0},
      // Not of the form.
      {"", 0.0F, 103},
      {"1E", 0.0F, 103},
      {"1E+", 0.0F, 103},
      {"1+", 0.0F, 103},
      {".", 0.0F, 103},
      {"+", 0.0F, 103},
      {"-.E1", 0.0F, 103},
      {"E5", 0.0F, 103},
      {"1Q2", 0.0F, 103},
      {"INF", 0.0F, 103},
      {"NAN", 0.0F, 103},
      {"1.5.3", 0.0F, 103},
      {"1E5.0", 0.0F, 103},
      {"1E2E3", 0.0F, 103},
      {"1E+-2", 0.0F, 103},
      {"++1", 0.0F, 103},
      {"0x10", 0.0F, 103},
      {"1 ", 0.0F, 103},
      {"1\0"sv, 0.0F, 103},
      {"#ff", 0.0F, 103},
      // The two ranges.
      {"1E39", 0.0F, 104},
      {"-1E39", 0.0F, 104},
      {"1.7976931348623157E308", 0.0F, 104},
      {"1.7976931348623159E308", 0.0F, 102},
      {"1E309", 0.0F, 102},
      {"1E400", 0.0F, 102},
      {"-1E400", 0.0F, 102},
      {"1E99999999999999999999", 0.0F, 102},
      {"3.4028235E38", 0.0F, 104},
      {"3.402823466385289E38", FLT_MAX, 0},
      {"-3.402823466385289E38", -FLT_MAX, 0},
      {"3.4028234663852886E38", FLT_MAX, 0},
      {"340282346638528897590636046441678635008", FLT_MAX, 0},
      {"340282346638528897590636046441678635009", FLT_MAX, 0},  // rounds to the bound
      {"3.4028234663852894E38", 0.0F, 104},  // rounds to the double after it
      {"1E-50", 0.0F, 0},
      {"-1E-50", -0.0F, 0},
      {"1E-40", static_cast<float>(1e-40), 0},
      {"1.401298464324817E-45", 0x1p-149F, 0},
      {"1E-320", 0.0F, 0},
      {"1E-330", 0.0F, 0},
      {"1E-400", 0.0F, 0},
      {"1E-99999999999999999999", 0.0F, 0},
      // Two roundings: this lies just above the midpoint between 1 and the next single, but
      // the double nearest to it is that midpoint, which ties to even: 1, not 1 + 2^-23.
      {"1.00000005960464477539062500001", 1.0F, 0},
      {"1.000000059604644775390625", 1.0F, 0},
      {"1.0000000596046447753906251", 1.0F, 0},
      {"1.000000059604645", 0x1.000002p0F, 0},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const recio::RealText got = parse_real32(c.text);
    EXPECT_EQ(got.error, c.error);
    EXPECT_TRUE(same_bits(got.value, c.value)) << got.value << " expected " << c.value;
  }
}

TEST(RealText, DenormalSingleIsKept) {
  const recio::RealText got = parse_real32("1E-40");
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(std::fpclassify(got.value), FP_SUBNORMAL);
}

// Mantissas far longer than any significant digit count, with many leading and trailing
// zeros, around the point: the kept digits and the exponent must still line up.
TEST(RealText, LongMantissas) {
  const std::string ones = "1" + std::string(299, '0');
  EXPECT_EQ(parse_real32(ones + "E-299").value, 1.0F);
  EXPECT_EQ(parse_real32("0." + std::string(299, '0') + "25E300").value, 2.5F);
  EXPECT_EQ(parse_real32(std::string(1000, '0') + "7." + std::string(1000, '0')).value, 7.0F);
  EXPECT_EQ(parse_real32("." + std::string(5000, '0') + "3E5001").value, 3.0F);
  EXPECT_EQ(parse_real32(std::string(400, '9') + "E-400").value, 1.0F);
  EXPECT_EQ(parse_real32(std::string(400, '9') + "E-361").error, 104);
  EXPECT_EQ(parse_real32(std::string(310, '9')).error, 102);
}

// The exact decimal expansion of `value` with `digits` significant digits (glibc prints
// binary values exactly).
std::string expansion(long double value, int digits) {
  std::string text(static_cast<std::size_t>(digits) + 32, '\0');
  const int n = std::snprintf(text.data(), text.size(), "%.*Le", digits - 1, value);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// The same decimal, a little smaller: its last nonzero digit lowered, then many nines.
std::string just_below(const std::string& exact) {
  std::string text = exact;
  const std::size_t e = text.find('e');
  std::size_t last = text.find_last_not_of("0.", e - 1);
  text[last] = static_cast<char>(text[last] - 1);
  text.insert(e, std::string(150, '9'));
  return text;
}

// Decimal to double against the C library's correctly rounded conversion, on the hardest
// inputs: exact midpoints between neighbouring doubles (hundreds of digits), and the same
// midpoints nudged by a digit far beyond the 800th.
TEST(RealText, MidpointsRoundLikeTheReference) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> exponent(-1070.0, 1020.0);
  for (int round = 0; round < 400; ++round) {
    const double a = std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52,
                                static_cast<int>(exponent(random)));
    const double b = std::nextafter(a, HUGE_VAL);
    const long double middle = (static_cast<long double>(a) + static_cast<long double>(b)) / 2;
    const std::string exact = expansion(middle, 790);
    std::string above = exact;
    above.insert(above.find('e'), std::string(100, '0') + "1");
    for (const std::string& text : {exact, above, just_below(exact)}) {
      const double want = std::strtod(text.c_str(), nullptr);
      const recio::detail::DoubleText got = parse_real64(text);
      ASSERT_EQ(got.error, 0) << text;
      ASSERT_EQ(got.value, want) << text;
    }
  }
}

// The layer runs with invalid, divide-by-zero and overflow trapping: no input may raise them.
TEST(RealText, ExtremeInputsRaiseNoTrappedException) {
  const std::string inputs[] = {
      "1E400",  "1E309",  "1.7976931348623158E308", "1.7976931348623159E308", "3.4028235E38",
      "3.402823466385289E38", "340282346638528897590636046441678635008", "1E39", "-1E39",
      "1E-40",  "1E-320", "4.9E-324", "2.4703282292062328E-324", "1E-330", "1E-400", "-0",
      "0E99999", std::string(900, '9'), "." + std::string(900, '0') + "1",
      std::string(799, '4') + "5" + std::string(200, '0') + "1E-500",
  };
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  int errors = 0;
  for (const std::string& text : inputs) errors += parse_real32(text).error;
  fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  EXPECT_GT(errors, 0);
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW));
}

}  // namespace
