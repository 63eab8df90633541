// Rows of a long sweep computed ahead on threads of their own, while the main thread writes.
//
// The main thread still runs every statement and every row in order; it only takes the sums
// of rows not yet written from the threads instead of computing them. The threads compute
// each row with the same operations in the same order (`heat_capacity_ahead`), with the
// floating-point traps masked, and test the exception flags of every row. They step the
// temperatures as the sweep does (`sweep_step`), and the prediction stops before a step whose
// rounding overflows. A row whose flags were raised is not handed over: the main thread
// computes that row, and makes every step, itself under the program's fault rules (the traps,
// or on the flag path its tests of the flags), so that a fault is reported exactly where it is
// without the threads. Given the template of the rows, the threads lay out each row's record
// ahead too, by the template's layout, shared with the layer (a pure function of it and the
// row's two items), and the main thread offers the layer that record with the row's value: the
// row's statements copy it where their layout and items are those it was laid out for. Beyond
// that pure layout and the fault module's test of their own exception flags, the threads touch
// nothing of the layer and nothing of the program's own state, block every signal, and are
// stopped before the process ends.
#pragma once

#include <bit>
#include <cstdint>

#include "recio/records_ahead.hpp"

namespace quelt {

struct Sweep {
  float t_initial;
  float t_step;
  float t_final;
  const float* einstein_temp;
  const std::int32_t* degeneracy;
  std::int32_t mode_count;
};

// How many rows make one block handed to a thread.
inline constexpr std::int32_t BLOCK_ROWS = 2048;

// The cores this process may run on (its CPU affinity mask); at least 1.
int cores_available();

// The sweep's rows times its modes, or `limit` when that is less (the rows are counted by the
// sweep's steps alone, up to where it ends or a step overflows).
std::int64_t sweep_work(const Sweep& sweep, std::int64_t limit);

class SweepAhead {
 public:
  // Starts `workers` threads computing the rows of `sweep` ahead (the mode tables are copied),
  // and laying out each row's record by `row_format` (up to its first zero byte; nullptr:
  // none), the template of the statements that write a row's temperature (a single) and Cv/R
  // (a double). The caller owns the result. Returns nullptr when no thread could be started,
  // or the sweep has more than MAX_MODES modes; the caller then computes every row. Main
  // thread, between statements.
  static SweepAhead* start(const Sweep& sweep, int workers, const char* row_format = nullptr);
  // Stops the threads, waits for them and frees the blocks.
  ~SweepAhead();

  // The Cv/R of the next row of the sweep, whose temperature is `temperature`: true, with the
  // value in `cv_over_r`, when it was computed ahead at exactly that temperature without an
  // exception; false when the caller must compute it. The row's record laid out ahead is
  // offered to the layer (nothing is offered on false), until the next `take` or `finish`.
  bool take(float temperature, double& cv_over_r) {
    if (row_ < rows_) {
      const std::int32_t r = row_++;
      if (std::bit_cast<std::uint32_t>(temperatures_[r]) != std::bit_cast<std::uint32_t>(temperature) ||
          flagged_[r] != 0) {
        recio::offer_laid_record(nullptr);
        return false;
      }
      cv_over_r = values_[r];
      recio::offer_laid_record(&laid_[r]);
      return true;
    }
    return take_next_block(temperature, cv_over_r);
  }

  // Stops the threads and waits for them; every later `take` returns false. Safe to call
  // again, and from the exit sequence of a report (the caller holds nothing of the pool).
  void finish();

  SweepAhead(const SweepAhead&) = delete;
  SweepAhead& operator=(const SweepAhead&) = delete;

 private:
  SweepAhead() = default;
  bool take_next_block(float temperature, double& cv_over_r);

  // The block being read by the main thread.
  const float* temperatures_ = nullptr;
  const double* values_ = nullptr;
  const std::uint8_t* flagged_ = nullptr;
  const recio::LaidRecord* laid_ = nullptr;
  std::int32_t rows_ = 0;
  std::int32_t row_ = 0;
  struct Pool;
  Pool* pool_ = nullptr;
};

}  // namespace quelt
