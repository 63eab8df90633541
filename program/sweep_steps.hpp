// The sweep's steps: the temperature advanced from one row to the next, walked by the program
// (under its fault rules), by the check for a sweep without end, and by the threads that
// compute rows ahead (which stop before a step that would fault).
#pragma once

#include <cmath>
#include <cstdint>

namespace quelt {

// The smallest double whose rounding to single precision overflows: halfway between the
// largest single and 2^128, which rounds to even, away from the largest single.
inline constexpr double SINGLE_OVERFLOW = 0x1.ffffffp127;

// One step of the sweep from a temperature: the sum of the temperature and the step, both
// widened to double (it cannot fault); the sweep goes on while that sum is not above the final
// temperature; the next temperature is the sum rounded to single precision, and that rounding
// overflows when the sum lies beyond the largest single. Every walk of the sweep takes its
// steps from here.
struct SweepStep {
  double sum;
  double t_final;
  bool more() const { return !(sum > t_final); }
  bool overflows() const { return std::fabs(sum) >= SINGLE_OVERFLOW; }
  // The next temperature. When the step overflows, this rounding is the sweep's overflow fault.
  float next() const { return static_cast<float>(sum); }
};
inline SweepStep sweep_step(float temperature, float t_step, float t_final) {
  return {static_cast<double>(temperature) + static_cast<double>(t_step), static_cast<double>(t_final)};
}

// The sweep's temperatures walked without a fault: from the first, each next one as `sweep_step`
// gives it, up to the end of the sweep or to a step whose rounding would overflow, which is not
// made (the program makes that one itself, and it ends the run with its report). The walk of
// the check for a sweep without end, of the count of its rows and of the threads' prediction.
class SweepSteps {
 public:
  SweepSteps(float t_initial, float t_step, float t_final) noexcept
      : temperature_(t_initial), t_step_(t_step), t_final_(t_final) {}
  float temperature() const noexcept { return temperature_; }
  // Steps to the next temperature; false, staying where it is, at the end of the sweep or
  // before a step that overflows.
  bool next() noexcept {
    const SweepStep step = sweep_step(temperature_, t_step_, t_final_);
    if (!step.more() || step.overflows()) return false;
    temperature_ = step.next();
    return true;
  }

 private:
  float temperature_;
  float t_step_;
  float t_final_;
};

// The step as the program makes it after each row: the new temperature, and whether the sweep
// goes on. A rounding that overflows ends the run with the overflow report.
struct Advance {
  float temperature;
  bool more;
};
Advance advance(float temperature, float t_step, float t_final);

// True when the sweep from `t_initial` would write rows without end: the temperature stops
// changing before the sum passes `t_final`, and no mode faults at any temperature it visits
// (a fault would end the run with its report). Makes no rounding that overflows.
bool sweep_never_ends(float t_initial, float t_step, float t_final, const float* einstein_temp,
                      std::int32_t mode_count);

}  // namespace quelt
