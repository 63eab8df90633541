// The Einstein model: the heat capacity of one mode, the sum over the modes at one
// temperature, and the advance of the temperature from one row to the next.
#pragma once

#include <cstdint>

namespace quelt {

// E(x) = x² eˣ / (eˣ − 1)², and exactly 0 above the cut-off x > 30.
double einstein_term(double x);

// Cv/R at `temperature`: the sum over the modes in order of degeneracy × E(θ / T), or 0 when the
// temperature is not above 0.
double heat_capacity(float temperature, const float* einstein_temp, const std::int32_t* degeneracy,
                     std::int32_t mode_count);

// One step of the sweep: the new temperature, and whether the sweep goes on.
struct Advance {
  float temperature;
  bool more;
};
Advance advance(float temperature, float t_step, float t_final);

}  // namespace quelt
