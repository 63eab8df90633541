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
