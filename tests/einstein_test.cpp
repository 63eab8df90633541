// The Einstein model: the term, the sum over the modes, the advance of the temperature, and
// the guard against sweeps that never end.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <vector>

#include "program/einstein.hpp"
#include "program/sweep_steps.hpp"

namespace quelt {
namespace {

// Agreement to ten significant digits.
void expect_ten_digits(double got, double want) {
  if (want == 0.0) {
    EXPECT_EQ(got, 0.0);
  } else {
    EXPECT_NEAR(got / want, 1.0, 5e-10) << got << " vs " << want;
  }
}

TEST(EinsteinTerm, WorkedValues) {
  struct Case {
    double x;
    double e;
  } cases[] = {
      {0.5, 0.9794245223},   {1, 0.9206735942},       {2, 0.7240616610},  {5, 0.1707418220},
      {10, 0.004540405235},  {30, 8.421860672e-11},   {30.000001, 0.0},   {1e300, 0.0},
      {-1, 0.9206735942},    {-800, 0.0},
  };
  for (const Case& c : cases) expect_ten_digits(einstein_term(c.x), c.e);
  // The cut-off is one-sided: below -30 the formula still gives the (tiny) term.
  EXPECT_GT(einstein_term(-30.5), 0.0);
  EXPECT_EQ(einstein_term(30.5), 0.0);
  EXPECT_EQ(einstein_term(-1), einstein_term(1));
  EXPECT_TRUE(std::signbit(einstein_term(31)) == false);
}

TEST(EinsteinTerm, TheTermKeepsEveryBit) {
  // x² eˣ / (eˣ − 1)² with the squares correctly rounded, in that order, to the last bit: the
  // rows of a long sweep depend on it.
  struct Case {
    double x;
    double term;
  } cases[] = {
      {1e-3, 0x1.fffffd342be1ep-1}, {0.25, 0x1.fd57761d78eabp-1},   {3.75, 0x1.632a18a301751p-2},
      {17.0, 0x1.917598037f26cp-17}, {29.999, 0x1.72be435017cd2p-34},
  };
  for (const Case& c : cases) EXPECT_EQ(einstein_term(c.x), c.term) << c.x;
}

struct Mode {
  float theta;
  std::int32_t g;
};

double cv(float temperature, const std::vector<Mode>& modes) {
  std::vector<float> theta;
  std::vector<std::int32_t> g;
  for (const Mode& m : modes) {
    theta.push_back(m.theta);
    g.push_back(m.g);
  }
  double x = -1.0;
  return heat_capacity(temperature, theta.data(), g.data(), static_cast<std::int32_t>(modes.size()), x);
}

TEST(HeatCapacity, SumsOverTheModes) {
  const std::vector<Mode> three{{100.0f, 3}};
  struct Case {
    float t;
    std::vector<Mode> modes;
    double cv;
  } cases[] = {
      {10.0f, three, 0.01362121571},
      {100.0f, three, 2.762020783},
      {300.0f, three, 2.972375865},
      {10000.0f, three, 2.999975000},
      {1.0f, three, 0.0},  // x = 100, above the cut-off
      {50.0f, {{100.0f, 1}, {300.0f, 2}}, 0.9034198848},
      {50.0f, {{100.0f, 0}}, 0.0},
      {50.0f, {{100.0f, 1}, {100.0f, -1}}, 0.0},
      {0.0f, {{0.0f, 1}}, 0.0},  // no term at 0 or below, even with θ = 0
      {-0.0f, {{0.0f, 1}}, 0.0},
      {-5.0f, {{0.0f, 1}}, 0.0},
  };
  for (const Case& c : cases) expect_ten_digits(cv(c.t, c.modes), c.cv);
}

TEST(HeatCapacity, TheLastRatioIsKept) {
  const float theta[] = {300.0f, 100.0f};
  const std::int32_t g[] = {1, 1};
  double x = 0.0;
  heat_capacity(50.0f, theta, g, 2, x);
  EXPECT_EQ(x, 2.0);
}

// The temperatures of a sweep, row by row.
std::vector<float> sweep(float from, float step, float to) {
  std::vector<float> rows;
  float t = from;
  for (bool more = true; more && rows.size() < 1000;) {
    rows.push_back(t);
    Advance next = advance(t, step, to);
    t = next.temperature;
    more = next.more;
  }
  return rows;
}

TEST(Advance, SweepsEndOnTheDoubleSum) {
  auto tenth = sweep(0.0f, 0.1f, 1.0f);
  ASSERT_EQ(tenth.size(), 10u);  // s = 1.0000000969 after the row at 0.9
  EXPECT_FLOAT_EQ(tenth.back(), 0.9f);
  auto fifth = sweep(0.0f, 0.2f, 1.0f);
  ASSERT_EQ(fifth.size(), 5u);
  EXPECT_FLOAT_EQ(fifth.back(), 0.8f);
  EXPECT_EQ(sweep(10.0f, 10.0f, 300.0f).size(), 30u);
  EXPECT_EQ(sweep(50.0f, 50.0f, 200.0f), (std::vector<float>{50, 100, 150, 200}));
  EXPECT_EQ(sweep(5.0f, 1.0f, 5.0f).size(), 1u);
  EXPECT_EQ(sweep(10.0f, -1.0f, 5.0f).size(), 1u);
  EXPECT_EQ(sweep(10.0f, 1.0f, 5.0f).size(), 1u);
}

TEST(Advance, TheTemperatureIsAccumulatedInSinglePrecision) {
  // 0.1 added ten times in single precision is not 10 × 0.1.
  float t = 0.0f;
  for (int i = 0; i < 7; ++i) t = advance(t, 0.1f, 100.0f).temperature;
  EXPECT_EQ(t, static_cast<float>(static_cast<double>(sweep(0.0f, 0.1f, 100.0f)[6]) + 0.1));
}

// The step says its rounding overflows exactly when rounding the sum to single precision
// raises the overflow flag: at the sums just below and at the halfway point past the largest
// single, upwards and downwards, and where the sweep ends with the same sum.
TEST(SweepStep, OverflowsExactlyWhereTheRoundingDoes) {
  struct Case {
    float from, step, to;
    bool overflows;
  } cases[] = {
      {FLT_MAX, 0x1p102f, FLT_MAX, false},   // below the halfway point: rounds to the largest single
      {FLT_MAX, 0x1p103f, FLT_MAX, true},    // the halfway point rounds away, to infinity
      {FLT_MAX, 0x1p103f, 0, true},          // past the final temperature, and still overflowing
      {-FLT_MAX, -0x1p102f, 0, false},
      {-FLT_MAX, -0x1p103f, 0, true},
      {FLT_MAX, -FLT_MAX, 1, false},
      {3e38f, 1e38f, FLT_MAX, true},
  };
  for (const Case& c : cases) {
    const SweepStep step = sweep_step(c.from, c.step, c.to);
    std::feclearexcept(FE_ALL_EXCEPT);
    const volatile float next = step.next();
    const bool raised = std::fetestexcept(FE_OVERFLOW) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(step.overflows(), c.overflows) << c.from << " " << c.step;
    EXPECT_EQ(raised, c.overflows) << c.from << " " << c.step;
    EXPECT_EQ(std::isinf(next), c.overflows);
    EXPECT_EQ(step.more(), !(static_cast<double>(c.from) + static_cast<double>(c.step) > static_cast<double>(c.to)));
  }
}

TEST(SweepGuard, OnlySweepsThatStallWithoutAFaultNeverEnd) {
  const float ordinary[] = {300.0f};
  const float zero[] = {0.0f};
  const float tiny[] = {1e-30f};
  const float negative_tiny[] = {-1e-30f};
  struct Case {
    float from, step, to;
    const float* theta;
    std::int32_t modes;
    bool never_ends;
  } cases[] = {
      {50, 50, 200, ordinary, 1, false},
      {0, 0.1f, 1, ordinary, 1, false},
      {10, -1, 5, ordinary, 1, false},       // one row
      {10, 0, 20, ordinary, 1, true},        // a step of 0
      {5, -1, 20, ordinary, 1, true},        // going the wrong way: it stalls far below 0
      {1, 1e-10f, 2, ordinary, 1, true},     // a step too small to change the temperature
      {1, 0, 2, ordinary, 0, true},          // no modes: nothing can fault
      {-5, 0, 2, zero, 1, true},             // stalls at or below 0: no term is computed
      {1, 0, 2, zero, 1, false},             // θ = 0 faults at the first row
      {1e20f, 0, 1e30f, tiny, 1, false},     // eˣ is 1 for a tiny ratio: divide by zero
      {1e20f, 0, 1e30f, negative_tiny, 1, false},
      {1e37f, 1e37f, FLT_MAX, ordinary, 1, false},  // the temperature overflows
      {-3e38f, -1e38f, 0, ordinary, 1, false},      // downwards, past the largest single
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sweep_never_ends(c.from, c.step, c.to, c.theta, c.modes), c.never_ends)
        << c.from << " " << c.step << " " << c.to;
  }
}

}  // namespace
}  // namespace quelt
