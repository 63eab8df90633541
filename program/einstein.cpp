#include "program/einstein.hpp"

#include "recio/statements.hpp"

namespace quelt {

double einstein_term(double x) {
  if (x > 30.0) return +0.0;
  // eˣ once: the second evaluation asked for gives the same value. The squares are products,
  // which are the correctly rounded squares a real power of 2.0 gives.
  const double a = recio::math_exp(x);
  const double b = x * x;
  const double n = a * b;
  const double d = a - 1.0;
  const double q = d * d;
  return n / q;
}

double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count) {
  double cv_over_r = 0.0;
  if (temperature > 0.0f) {
    for (std::int32_t i = 0; i < mode_count; ++i) {
      const double x = static_cast<double>(einstein_temp[i]) / static_cast<double>(temperature);
      const double t = einstein_term(x);
      const double product = t * static_cast<double>(degeneracy[i]);
      cv_over_r = product + cv_over_r;
    }
  }
  return cv_over_r;
}

Advance advance(float temperature, float t_step, float t_final) {
  const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
  // The rounding to single precision overflows past the largest single: the trap ends the run.
  const auto next = static_cast<float>(s);
  return {next, !(s > static_cast<double>(t_final))};
}

}  // namespace quelt
