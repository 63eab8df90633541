#include "einstein.hpp"

#include <cmath>

#include "recio/statements.hpp"

namespace quelt {
namespace {

// The smallest double whose rounding to single precision overflows: halfway between the
// largest single and 2^128, which rounds to even, away from the largest single.
constexpr double SINGLE_OVERFLOW = 0x1.ffffffp127;

}  // namespace

double einstein_term(double x) { return einstein_term_using<recio::math_exp>(x); }

double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count, double& x) {
  return heat_capacity_using<recio::math_exp>(temperature, einstein_temp, degeneracy, mode_count, x);
}

Advance advance(float temperature, float t_step, float t_final) {
  const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
  // Past the largest single the rounding overflows, and the trap ends the run.
  const auto next = static_cast<float>(s);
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
