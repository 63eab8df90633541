#include "einstein.hpp"

#include "recio/statements.hpp"

namespace quelt {
namespace {

// The arithmetic of a row is written once, as a function of the arithmetic `a` it runs with
// (recio/arithmetic_faults.hpp): `a` is handed the result of each of its operations and gives
// its exponentials.
template <typename Arithmetic>
double term(double x, Arithmetic a) {
  if (x > 30.0) return +0.0;
  // eˣ once: the second evaluation asked for gives the same value. The squares are products,
  // which are the correctly rounded squares a real power of 2.0 gives.
  const double e = a.exp(x);
  const double b = a(x * x);
  const double n = a(e * b);
  const double d = a(e - 1.0);
  const double q = a(d * d);
  return a(n / q);
}

template <typename Arithmetic>
double sum_over_modes(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                      std::int32_t mode_count, double& x, Arithmetic a) {
  double cv_over_r = 0.0;
  if (temperature > 0.0f) {
    for (std::int32_t i = 0; i < mode_count; ++i) {
      x = a(static_cast<double>(einstein_temp[i]) / static_cast<double>(temperature));
      const double product = a(term(x, a) * static_cast<double>(degeneracy[i]));
      cv_over_r = a(product + cv_over_r);
    }
  }
  return cv_over_r;
}

}  // namespace

double einstein_term(double x) {
  return recio::run_arithmetic([x](auto a) { return term(x, a); });
}

double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count, double& x) {
  return recio::run_arithmetic(
      [&](auto a) { return sum_over_modes(temperature, einstein_temp, degeneracy, mode_count, x, a); });
}

double heat_capacity_ahead(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                           std::int32_t mode_count) {
  double x = 0.0;
  return sum_over_modes(temperature, einstein_temp, degeneracy, mode_count, x, recio::QuietArithmetic{});
}

Advance advance(float temperature, float t_step, float t_final) {
  const SweepStep step = sweep_step(temperature, t_step, t_final);
  return {recio::run_arithmetic([&step](auto a) { return a(step.next()); }), step.more()};
}

bool sweep_never_ends(float t_initial, float t_step, float t_final, const float* einstein_temp,
                      std::int32_t mode_count) {
  float temperature = t_initial;
  float hottest = temperature;  // the highest temperature visited
  for (;;) {
    const SweepStep step = sweep_step(temperature, t_step, t_final);
    if (!step.more()) return false;
    if (step.overflows()) return false;  // the run ends with the overflow report
    const float next = step.next();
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
