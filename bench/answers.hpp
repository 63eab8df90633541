// The three answers of a sweep, read the plain way by the benchmark's peer and floor.
#pragma once

#include <cstdio>

namespace bench {

constexpr int MAX_MODES = 50;

struct Answers {
  float t_initial = 0;
  float t_step = 0;
  float t_final = 0;
  int mode_count = 0;
  float einstein_temp[MAX_MODES] = {};
  int degeneracy[MAX_MODES] = {};
};

// Reads the answers from standard input; false when they are not there or too many modes.
inline bool read_answers(Answers& a) {
  if (std::scanf("%f %f %f %d", &a.t_initial, &a.t_step, &a.t_final, &a.mode_count) != 4) return false;
  if (a.mode_count > MAX_MODES) return false;
  for (int i = 0; i < a.mode_count; ++i) {
    if (std::scanf("%f %d", &a.einstein_temp[i], &a.degeneracy[i]) != 2) return false;
  }
  return true;
}

}  // namespace bench
