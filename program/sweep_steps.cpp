#include "sweep_steps.hpp"

#include "einstein.hpp"
#include "recio/arithmetic_faults.hpp"

namespace quelt {

Advance advance(float temperature, float t_step, float t_final) {
  const SweepStep step = sweep_step(temperature, t_step, t_final);
  return {recio::run_arithmetic([&step](auto a) { return a(step.next()); }), step.more()};
}

bool sweep_never_ends(float t_initial, float t_step, float t_final, const float* einstein_temp,
                      std::int32_t mode_count) {
  SweepSteps steps(t_initial, t_step, t_final);
  float hottest = t_initial;  // the highest temperature visited
  for (;;) {
    const float before = steps.temperature();
    // At the end, or at a step that overflows (the run ends with the overflow report).
    if (!steps.next()) return false;
    if (steps.temperature() == before) break;
    if (steps.temperature() > hottest) hottest = steps.temperature();
  }
  // The temperature stalls. A term faults exactly when eˣ comes out as 1, and for each mode
  // |x| = |θ| / T is smallest at the highest temperature: if no mode faults there, none ever does.
  if (!(hottest > 0.0f)) return true;
  for (std::int32_t i = 0; i < mode_count; ++i) {
    const double x = static_cast<double>(einstein_temp[i]) / static_cast<double>(hottest);
    if (x <= TERM_CUT_OFF && recio::math_exp(x) == 1.0) return false;
  }
  return true;
}

}  // namespace quelt
