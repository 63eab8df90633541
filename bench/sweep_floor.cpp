// The floor of the sweep: the same answers and the same temperatures, but each term only
// evaluates the one exponential the program cannot do without (none above the cut-off), and
// nothing is written. What the program spends beyond this is its own.
//
// Usage: sweep_floor < answers
#include <cmath>
#include <cstdio>

#include "answers.hpp"

int main() {
  bench::Answers answers;
  if (!bench::read_answers(answers)) return 2;
  const auto& [t_initial, t_step, t_final, mode_count, einstein_temp, degeneracy] = answers;
  float temperature = t_initial;
  double kept = 0.0;  // every exponential goes into it, so that none can be left out
  for (bool more = true; more;) {
    if (temperature > 0.0f) {
      for (int i = 0; i < mode_count; ++i) {
        const double x = static_cast<double>(einstein_temp[i]) / static_cast<double>(temperature);
        if (!(x > 30.0)) kept += std::exp(x);
      }
    }
    const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
    temperature = static_cast<float>(s);
    more = !(s > static_cast<double>(t_final));
  }
  std::printf("%g\n", kept);
  return 0;
}
