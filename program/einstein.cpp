#include "einstein.hpp"

#include <cmath>

#include "recio/statements.hpp"

namespace quelt {
namespace {

// The smallest double whose rounding to single precision overflows: halfway between the
// largest single and 2^128, which rounds to even, away from the largest single.
constexpr double SINGLE_OVERFLOW = 0x1.ffffffp127;

// The arithmetic of a row is written once, and `step` is given the result of each of its
// operations. It is the identity where faults trap, and on the flag path's first pass, which
// tests the flags once the row is done; `Checked` tests them after every operation, when a
// faulting row is done again to name its first fault. The exponential comes with the step: on
// the first pass its faults too wait for the row's test.
struct Plain {
  template <typename T>
  T operator()(T value) const {
    return value;
  }
  static double exp(double x) { return recio::FP_TRAPS ? recio::math_exp(x) : recio::math_exp_deferred(x); }
};

struct Checked {
  template <typename T>
  T operator()(T value) const {
    return recio::checked(value);
  }
  static double exp(double x) { return recio::math_exp(x); }
};

// For threads that compute rows ahead with the traps masked and test the flags of each row
// themselves: the library's exponential itself, nothing tested, no state of the layer touched.
struct Ahead {
  template <typename T>
  T operator()(T value) const {
    return value;
  }
  static double exp(double x) { return std::exp(x); }
};

template <typename Step>
double term(double x, Step step) {
  if (x > 30.0) return +0.0;
  // eˣ once: the second evaluation asked for gives the same value. The squares are products,
  // which are the correctly rounded squares a real power of 2.0 gives.
  const double a = Step::exp(x);
  const double b = step(x * x);
  const double n = step(a * b);
  const double d = step(a - 1.0);
  const double q = step(d * d);
  return step(n / q);
}

template <typename Step>
double sum_over_modes(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                      std::int32_t mode_count, double& x, Step step) {
  double cv_over_r = 0.0;
  if (temperature > 0.0f) {
    for (std::int32_t i = 0; i < mode_count; ++i) {
      x = step(static_cast<double>(einstein_temp[i]) / static_cast<double>(temperature));
      const double product = step(term(x, step) * static_cast<double>(degeneracy[i]));
      cv_over_r = step(product + cv_over_r);
    }
  }
  return cv_over_r;
}

}  // namespace

double einstein_term(double x) {
  const double e = term(x, Plain{});
  if (!recio::FP_TRAPS) {
    if (const int faults = recio::take_fp_faults(); faults != 0) {
      term(x, Checked{});
      recio::report_fp_faults(faults);
    }
  }
  return e;
}

double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count, double& x) {
  const double cv_over_r = sum_over_modes(temperature, einstein_temp, degeneracy, mode_count, x, Plain{});
  if (!recio::FP_TRAPS) {
    if (const int faults = recio::take_fp_faults(); faults != 0) {
      report_row_fault(temperature, einstein_temp, degeneracy, mode_count, faults);
    }
  }
  return cv_over_r;
}

double heat_capacity_ahead(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                           std::int32_t mode_count) {
  double x = 0.0;
  return sum_over_modes(temperature, einstein_temp, degeneracy, mode_count, x, Ahead{});
}

void report_row_fault(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                      std::int32_t mode_count, int faults) {
  double x = 0.0;
  sum_over_modes(temperature, einstein_temp, degeneracy, mode_count, x, Checked{});
  // The same operations on the same values fault again; should they not, the flags tell.
  recio::report_fp_faults(faults);
}

Advance advance(float temperature, float t_step, float t_final) {
  // Two singles widened: their sum cannot fault. Past the largest single its rounding
  // overflows, and the trap, or the test of the flags, ends the run.
  const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
  const auto next = recio::FP_TRAPS ? static_cast<float>(s) : recio::checked(static_cast<float>(s));
  return {next, !(s > static_cast<double>(t_final))};
}

bool sweep_never_ends(float t_initial, float t_step, float t_final, const float* einstein_temp,
                      std::int32_t mode_count) {
  float temperature = t_initial;
  float hottest = temperature;  // the highest temperature visited
  for (;;) {
    const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
    if (s > static_cast<double>(t_final)) return false;
    if (std::fabs(s) >= SINGLE_OVERFLOW) return false;  // the run ends with the overflow report
    const auto next = static_cast<float>(s);
    if (next == temperature) break;
    temperature = next;
    if (temperature > hottest) hottest = temperature;
  }
  // The temperature stalls. A term faults exactly when eˣ comes out as 1, and for each mode
  // |x| = |θ| / T is smallest at the highest temperature: if no mode faults there, none ever does.
  if (!(hottest > 0.0f)) return true;
  for (std::int32_t i = 0; i < mode_count; ++i) {
    const double x = static_cast<double>(einstein_temp[i]) / static_cast<double>(hottest);
    if (x <= 30.0 && recio::math_exp(x) == 1.0) return false;
  }
  return true;
}

}  // namespace quelt
