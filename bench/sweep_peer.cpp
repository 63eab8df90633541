// The naive peer of the sweep: the program's answers, arithmetic and two files written the
// plain way, to time the program against. Each term evaluates eˣ twice and both squares with
// pow, as the formula is written; each row goes through fprintf. The rows differ from the
// program's only in the zero printf writes before the point of a value below 1.
//
// Usage: sweep_peer [values] < answers   (writes QUELT.OUT and quelt.gnp in the current folder;
// with "values", also the exact value of each field, one row a line, into values.txt)
#include <cmath>
#include <cstdio>

#include "answers.hpp"

namespace {


double einstein_term(double x) {
  if (x > 30.0) return 0.0;
  const double n = std::exp(x) * std::pow(x, 2.0);
  const double q = std::pow(std::exp(x) - 1.0, 2.0);
  return n / q;
}

}  // namespace

int main(int argc, char**) {
  bench::Answers answers;
  if (!bench::read_answers(answers)) return 2;
  const auto& [t_initial, t_step, t_final, mode_count, einstein_temp, degeneracy] = answers;
  std::FILE* table = std::fopen("QUELT.OUT", "wb");
  std::FILE* script = std::fopen("quelt.gnp", "wb");
  std::FILE* values = argc > 1 ? std::fopen("values.txt", "wb") : nullptr;
  if (table == nullptr || script == nullptr || (argc > 1 && values == nullptr)) return 2;
  std::fputs("    T(K)     Cv/R\r\n", table);
  std::fputs(" plot '-' with lines\r\n", script);
  float temperature = t_initial;
  for (bool more = true; more;) {
    double cv_over_r = 0.0;
    if (temperature > 0.0f) {
      for (int i = 0; i < mode_count; ++i) {
        const double x = static_cast<double>(einstein_temp[i]) / static_cast<double>(temperature);
        cv_over_r = einstein_term(x) * static_cast<double>(degeneracy[i]) + cv_over_r;
      }
    }
    std::fprintf(table, "  %8.3f  %8.3f\r\n", static_cast<double>(temperature), cv_over_r);
    std::fprintf(script, "  %8.3f  %8.3f\r\n", static_cast<double>(temperature), cv_over_r);
    if (values != nullptr) std::fprintf(values, "%.25f %.25f\n", static_cast<double>(temperature), cv_over_r);
    const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
    temperature = static_cast<float>(s);
    more = !(s > static_cast<double>(t_final));
  }
  std::fputs(" e\r\n", script);
  if (values != nullptr) std::fclose(values);
  return std::fclose(table) == 0 && std::fclose(script) == 0 ? 0 : 1;
}
