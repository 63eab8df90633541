// The floor of the sweep: the same answers and the same temperatures, but each term only
// evaluates the one exponential the program cannot do without (none above the cut-off), and
// nothing is written. What the program spends beyond this is its own.
//
// Usage: sweep_floor < answers
#include <cmath>
#include <cstdio>

namespace {

constexpr int MAX_MODES = 50;

}  // namespace

int main() {
  float t_initial = 0;
  float t_step = 0;
  float t_final = 0;
  int mode_count = 0;
  float einstein_temp[MAX_MODES] = {};
  int degeneracy[MAX_MODES] = {};
  if (std::scanf("%f %f %f %d", &t_initial, &t_step, &t_final, &mode_count) != 4) return 2;
  if (mode_count > MAX_MODES) return 2;
  for (int i = 0; i < mode_count; ++i) {
    if (std::scanf("%f %d", &einstein_temp[i], &degeneracy[i]) != 2) return 2;
  }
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
