// The Einstein model: the heat capacity of one mode, the sum over the modes at one
// temperature, and the advance of the temperature from one row to the next.
#pragma once

#include <cstdint>

namespace quelt {

// The term and the sum with `Exp` as the exponential: the program passes the layer's
// (under its error rule), threads that compute rows ahead the library's own, so that both
// make the same operations in the same order and get the same bits.
template <double (*Exp)(double)>
inline double einstein_term_using(double x) {
  if (x > 30.0) return +0.0;
  // eˣ once: the second evaluation asked for gives the same value. The squares are products,
  // which are the correctly rounded squares a real power of 2.0 gives.
  const double a = Exp(x);
  const double b = x * x;
  const double n = a * b;
  const double d = a - 1.0;
  const double q = d * d;
  return n / q;
}

template <double (*Exp)(double)>
inline double heat_capacity_using(float temperature, const float* einstein_temp,
                                  const std::int32_t* degeneracy, std::int32_t mode_count,
                                  double& x) {
  double cv_over_r = 0.0;
  if (temperature > 0.0f) {
    for (std::int32_t i = 0; i < mode_count; ++i) {
      x = static_cast<double>(einstein_temp[i]) / static_cast<double>(temperature);
      const double product = einstein_term_using<Exp>(x) * static_cast<double>(degeneracy[i]);
      cv_over_r = product + cv_over_r;
    }
  }
  return cv_over_r;
}

// E(x) = x² eˣ / (eˣ − 1)², and exactly 0 above the cut-off x > 30.
double einstein_term(double x);

// Cv/R at `temperature`: the sum over the modes in order of degeneracy × E(θ / T), or 0 when the
// temperature is not above 0. `x` holds the last ratio θ / T computed.
double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count, double& x);

// One step of the sweep: the new temperature, and whether the sweep goes on.
struct Advance {
  float temperature;
  bool more;
};
Advance advance(float temperature, float t_step, float t_final);

// True when the sweep from `t_initial` would write rows without end: the temperature stops
// changing before the sum passes `t_final`, and no mode faults at any temperature it visits
// (a fault would end the run with its report). Runs the advance alone, without traps.
bool sweep_never_ends(float t_initial, float t_step, float t_final, const float* einstein_temp,
                      std::int32_t mode_count);

}  // namespace quelt
