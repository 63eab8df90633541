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
    if (x <= TERM_CUT_OFF && recio::math_exp(x) == 1.0) return false;
  }
  return true;
}

}  // namespace quelt
