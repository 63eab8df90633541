// The Einstein model: the heat capacity of one mode, the sum over the modes at one
// temperature, and the advance of the temperature from one row to the next.
#pragma once

#include <cstdint>

namespace quelt {

// E(x) = x² eˣ / (eˣ − 1)², and exactly 0 above the cut-off x > 30.
double einstein_term(double x);

// Cv/R at `temperature`: the sum over the modes in order of degeneracy × E(θ / T), or 0 when the
// temperature is not above 0. `x` holds the last ratio θ / T computed.
double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count, double& x);

// The same sum with the library's exponential itself, and nothing tested or reported: the same
// operations in the same order, so the same bits, for threads that compute rows ahead with the
// traps masked and test the exception flags of each row themselves. Touches no state.
double heat_capacity_ahead(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                           std::int32_t mode_count);

// Where faults do not trap (the flag path, recio/statements.hpp), the term and the sum test the
// flags once they are done and name the first fault by `report_row_fault`; the advance tests
// its rounding.

// Does the sum at `temperature` again, testing the flags after every operation, and ends the run
// with the report of its first fault. For a row computed with nothing trapping whose fault
// flags (`faults`, as recio::take_fp_faults gives them) are not all clear.
[[noreturn]] void report_row_fault(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                                   std::int32_t mode_count, int faults);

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
