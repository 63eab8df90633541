// Rows computed ahead on threads: every value handed over is the bits the main thread's own
// sum gives at that temperature, and every row or advance that raises an exception flag is
// left to the main thread, at exactly that row. The sweeps are walked as the program walks
// them, with several threads whatever the cores (the traps are not armed in this process: the
// flags show where they would fire).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/einstein.hpp"
#include "program/sweep_ahead.hpp"
#include "program/sweep_steps.hpp"
#include "recio/platform/memory.hpp"
#include "recio/start.hpp"
#include "recio/statements.hpp"

namespace quelt {
namespace {

constexpr int WATCHED = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

struct Modes {
  std::vector<float> einstein_temp;
  std::vector<std::int32_t> degeneracy;
};

// What the main thread does with one row: where it took the value from, and the flags its
// own computation raises (those a trap would report).
struct Walked {
  std::int64_t rows = 0;
  std::int64_t taken = 0;
  std::vector<std::int64_t> computed_here;  // the rows the threads left to the main thread
  std::vector<std::int64_t> faulting;       // the rows whose own computation raises a flag
  std::int64_t advance_fault = -1;          // the row after which the advance raises one
  bool same_bits = true;
};

// Walks the sweep as the program does, taking each row from the threads where they give it,
// and stops at the first row or advance that would trap (or after `limit` rows).
Walked walk(float t_initial, float t_step, float t_final, const Modes& m, int workers, std::int64_t limit = -1,
            bool stop_at_fault = true) {
  const Sweep sweep{t_initial, t_step, t_final, m.einstein_temp.data(), m.degeneracy.data(),
                    static_cast<std::int32_t>(m.einstein_temp.size())};
  const std::unique_ptr<SweepAhead> ahead(SweepAhead::start(sweep, workers));
  EXPECT_NE(ahead, nullptr);
  Walked w;
  float temperature = t_initial;
  for (bool more = true; more && (limit < 0 || w.rows < limit);) {
    double given = 0;
    const bool taken = ahead != nullptr && ahead->take(temperature, given);
    // The flags of the row's own operations show a fault (where faults trap, a trap; on the
    // flag path, a report): such a row is never computed by the main thread's sum here.
    std::feclearexcept(FE_ALL_EXCEPT);
    const double alone = heat_capacity_ahead(temperature, sweep.einstein_temp, sweep.degeneracy, sweep.mode_count);
    const bool faults = std::fetestexcept(WATCHED) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    double own = alone;
    if (faults) {
      w.faulting.push_back(w.rows);
    } else {
      double x = 0;
      own = heat_capacity(temperature, sweep.einstein_temp, sweep.degeneracy, sweep.mode_count, x);
      if (std::bit_cast<std::uint64_t>(alone) != std::bit_cast<std::uint64_t>(own)) w.same_bits = false;
    }
    if (taken) {
      ++w.taken;
      if (std::bit_cast<std::uint64_t>(given) != std::bit_cast<std::uint64_t>(own)) w.same_bits = false;
    } else {
      w.computed_here.push_back(w.rows);
    }
    ++w.rows;
    if (faults && stop_at_fault) break;
    // The advance as the program makes it, its rounding's flags tested.
    std::feclearexcept(FE_ALL_EXCEPT);
    const double s = static_cast<double>(temperature) + static_cast<double>(t_step);
    const volatile float next = static_cast<float>(s);
    if (std::fetestexcept(WATCHED) != 0) {
      w.advance_fault = w.rows - 1;
      break;
    }
    temperature = next;
    more = !(s > static_cast<double>(t_final));
  }
  if (ahead != nullptr) ahead->finish();
  return w;
}

// Fifty modes, some negative, of `scale` × 20, 40, ... 1000 K.
Modes fifty_modes(float scale = 1.0f) {
  Modes m;
  for (int i = 1; i <= 50; ++i) {
    const float theta = scale * 20.0f * static_cast<float>(i);
    m.einstein_temp.push_back(i % 7 == 0 ? -theta : theta);
    m.degeneracy.push_back(i % 5 == 0 ? -1 : 1 + i % 3);
  }
  return m;
}

// Sweeps without a fault: every row is handed over, with the very bits of the main thread's
// sum, whether it ends inside a block, on its last row, or after one row.
TEST(SweepAhead, EveryRowHasTheBitsOfTheMainThreadsSum) {
  const Modes modes = fifty_modes();
  struct Case {
    float t_initial, t_step, t_final;
    std::int64_t rows;  // 0: not counted; below 0: stopped after a while
  } cases[] = {
      {0.01f, 0.01f, 100.0f, 0},                      // a step that rounds: the accumulated sequence
      {-500.0f, 0.5f, 1547.5f, 4096},                 // through 0 and below it; ends on a block's last row
      {1.0f, 1.0f, 2049.0f, BLOCK_ROWS + 1},          // one row into the second block
      {5.0f, 1.0f, 5.0f, 1},
      {1000.0f, -0.25f, -1e9f, -1},                   // downwards without end: stopped after a while
  };
  // The exponential's underflow is silent: a mode far below 0 K gives eˣ of 0 or subnormal at
  // every temperature here, and its rows are handed over like any other.
  Modes underflowing = modes;
  underflowing.einstein_temp[3] = -5e5f;
  for (const Case& c : cases) {
    for (int workers : {1, 3, 8}) {
      const std::string what = std::to_string(c.t_initial) + " by " + std::to_string(c.t_step) + ", " +
                               std::to_string(workers) + " threads";
      const Modes& m = workers == 3 ? underflowing : modes;
      const Walked w = walk(c.t_initial, c.t_step, c.t_final, m, workers, c.rows < 0 ? 30000 : -1);
      if (c.rows > 0) {
        EXPECT_EQ(w.rows, c.rows) << what;
      }
      EXPECT_EQ(w.taken, w.rows) << what;
      EXPECT_TRUE(w.same_bits) << what;
      EXPECT_TRUE(w.faulting.empty()) << what;
    }
  }
}

// A mode that faults is never handed over: the main thread gets the first faulting row to
// compute itself, and every row before it from the threads.
TEST(SweepAhead, AFaultingRowIsLeftToTheMainThread) {
  // θ tiny: eˣ is exactly 1 once θ/T is below about 1.1e-16, here from some thousand kelvin.
  Modes late = fifty_modes();
  late.einstein_temp[17] = 3e-13f;
  Modes zero = fifty_modes();
  zero.einstein_temp[49] = 0.0f;
  struct Case {
    const char* what;
    float t_initial, t_step, t_final;
    const Modes& modes;
  } cases[] = {
      {"division by zero from a later temperature on", 1.0f, 1.0f, 100000.0f, late},
      {"0/0 at the first temperature above 0", -100.0f, 1.0f, 100000.0f, zero},
  };
  for (const Case& c : cases) {
    for (int workers : {1, 4}) {
      const Walked w = walk(c.t_initial, c.t_step, c.t_final, c.modes, workers);
      ASSERT_EQ(w.faulting.size(), 1u) << c.what;
      const std::int64_t fault = w.faulting[0];
      EXPECT_GT(fault, 0) << c.what;
      EXPECT_EQ(w.rows, fault + 1) << c.what;
      EXPECT_EQ(w.computed_here, std::vector<std::int64_t>{fault}) << c.what;
      EXPECT_TRUE(w.same_bits) << c.what;
    }
  }
  // Walked on past the faults (as if they were silent), every faulting row is computed by the
  // main thread and every other one handed over.
  const Walked w = walk(1.0f, 1.0f, 8000.0f, late, 3, -1, false);
  EXPECT_EQ(w.computed_here, w.faulting);
  EXPECT_GT(w.faulting.size(), 4000u);
  EXPECT_EQ(w.taken + static_cast<std::int64_t>(w.faulting.size()), w.rows);
  EXPECT_TRUE(w.same_bits);
}

// An advance that overflows ends the prediction: every row up to it is handed over, and the
// main thread's own advance after the last one is the one that faults.
TEST(SweepAhead, AnOverflowingAdvanceEndsThePrediction) {
  const Modes modes = fifty_modes(1e35f);
  for (int workers : {1, 5}) {
    const Walked w = walk(3.0e38f, 1e34f, FLT_MAX, modes, workers);
    EXPECT_GT(w.rows, 4000);
    EXPECT_EQ(w.advance_fault, w.rows - 1);
    EXPECT_EQ(w.taken, w.rows);
    EXPECT_TRUE(w.same_bits);
  }
}

// The program's row template (program/quelt.cpp), and the same template behind an "S", which
// changes none of its bytes but takes every record through the general walk.
constexpr char ROW_FORMAT[] = "(2(2X,F8.3))";
constexpr char WALKED_ROW_FORMAT[] = "(S,2(2X,F8.3))";

// The rows' records of a sweep as the program writes them, on the in-memory platform, up to the
// first row whose sum faults (a trap or a report would end the run there) or `limit` rows: with
// `workers` threads, each row's value taken from them where they give it, its record laid out
// ahead and offered to the layer; with none, every value computed here and every record walked.
std::string row_records(float t_initial, float t_step, float t_final, const Modes& m, int workers,
                        std::int64_t limit, const char* row_format = ROW_FORMAT,
                        const char* walked_format = WALKED_ROW_FORMAT) {
  const Sweep sweep{t_initial, t_step, t_final, m.einstein_temp.data(), m.degeneracy.data(),
                    static_cast<std::int32_t>(m.einstein_temp.size())};
  recio::platform::MemoryPlatform sys;
  recio::platform::install(&sys);
  recio::start_layer();
  recio::open_unit(11, "rows.out", 8);
  std::unique_ptr<SweepAhead> ahead;
  if (workers > 0) {
    ahead.reset(SweepAhead::start(sweep, workers, row_format));
    EXPECT_NE(ahead, nullptr);
  }
  float temperature = t_initial;
  for (std::int64_t row = 0; row < limit; ++row) {
    double cv = 0;
    if (ahead == nullptr || !ahead->take(temperature, cv)) {
      std::feclearexcept(FE_ALL_EXCEPT);
      cv = heat_capacity_ahead(temperature, sweep.einstein_temp, sweep.degeneracy, sweep.mode_count);
      const bool faults = std::fetestexcept(WATCHED) != 0;
      std::feclearexcept(FE_ALL_EXCEPT);
      if (faults) break;
    }
    recio::begin_write(11, workers > 0 ? row_format : walked_format, -1);
    recio::put_single(temperature);
    recio::put_double(cv);
    recio::end_write();
    const Advance next = advance(temperature, t_step, t_final);
    if (!next.more) break;
    temperature = next.temperature;
  }
  if (ahead != nullptr) ahead->finish();
  recio::close_unit(11);
  std::string bytes = sys.files["rows.out"].bytes;
  recio::platform::install(nullptr);
  return bytes;
}

// The rows' records written with the threads are the general walk's, byte for byte, with 1, 2
// and 4 threads: sweeps ending inside a block, on a block's last row and after one row, and a
// mode that faults at the row before a block's end, at its last row and at the next block's
// first (from there on the main thread computes, and the run would end).
TEST(SweepAhead, TheRowsRecordsAreTheWalksWithAnyThreads) {
  const Modes modes = fifty_modes();
  Modes zero = fifty_modes();
  zero.einstein_temp[31] = 0.0f;  // 0/0 at every temperature above 0
  struct Case {
    const char* what;
    float t_initial, t_step, t_final;
    const Modes& modes;
    std::int64_t rows;  // the rows written
  } cases[] = {
      {"ends inside the second block", 0.5f, 0.5f, 1500.0f, modes, 3000},
      {"ends on the first block's last row", 1.0f, 1.0f, static_cast<float>(BLOCK_ROWS), modes, BLOCK_ROWS},
      {"one row", 5.0f, 1.0f, 5.0f, modes, 1},
      // Row r at 1 K, the first above 0: the rows before it are 0 and never fault.
      {"a fault at the row before a block's end", 1.0f - (BLOCK_ROWS - 2), 1.0f, 1e5f, zero, BLOCK_ROWS - 2},
      {"a fault at a block's last row", 1.0f - (BLOCK_ROWS - 1), 1.0f, 1e5f, zero, BLOCK_ROWS - 1},
      {"a fault at the next block's first row", 1.0f - BLOCK_ROWS, 1.0f, 1e5f, zero, BLOCK_ROWS},
  };
  constexpr std::int64_t ROW_BYTES = 22;  // two fields of ten and the line end
  for (const Case& c : cases) {
    const std::string walked = row_records(c.t_initial, c.t_step, c.t_final, c.modes, 0, 1000000);
    EXPECT_EQ(static_cast<std::int64_t>(walked.size()), c.rows * ROW_BYTES) << c.what;
    for (int workers : {1, 2, 4}) {
      EXPECT_EQ(row_records(c.t_initial, c.t_step, c.t_final, c.modes, workers, 1000000), walked)
          << c.what << ", " << workers << " threads";
    }
  }
}

// A row template whose records are wider than a laid record holds (two F16.5 fields, 36
// characters) is not laid out ahead: the threads give the values, the main thread edits each
// record, byte for byte the walk's.
TEST(SweepAhead, RowsWiderThanALaidRecordAreEditedAsWritten) {
  const Modes modes = fifty_modes();
  const std::string walked = row_records(0.5f, 0.5f, 1500.0f, modes, 0, 1000000, "(2(2X,F16.5))", "(S,2(2X,F16.5))");
  EXPECT_EQ(walked.size(), 3000u * 38);
  EXPECT_EQ(walked.substr(0, 38), "            .50000            .00000\r\n");
  for (int workers : {1, 3}) {
    EXPECT_EQ(row_records(0.5f, 0.5f, 1500.0f, modes, workers, 1000000, "(2(2X,F16.5))", "(S,2(2X,F16.5))"), walked)
        << workers << " threads";
  }
}

// A temperature other than the one the threads predicted is never given a value computed for
// another; stopping the threads part-way leaves every later row to the main thread.
TEST(SweepAhead, OnlyThePredictedTemperatureIsServedUntilStopped) {
  const Modes modes = fifty_modes();
  const Sweep sweep{1.0f, 1.0f, 1e6f, modes.einstein_temp.data(), modes.degeneracy.data(), 50};
  const std::unique_ptr<SweepAhead> ahead(SweepAhead::start(sweep, 2));
  ASSERT_NE(ahead, nullptr);
  double value = -1;
  EXPECT_TRUE(ahead->take(1.0f, value));
  EXPECT_FALSE(ahead->take(3.0f, value));  // row 2 is at 2 K
  EXPECT_TRUE(ahead->take(3.0f, value));
  ahead->finish();
  value = -1;
  for (float t = 4.0f; t < 5000.0f; t += 1.0f) EXPECT_FALSE(ahead->take(t, value));
  EXPECT_EQ(value, -1);
}

// A sweep with more modes than the tables hold is never computed ahead with some of them left
// out: no thread starts, and the main thread computes every row.
TEST(SweepAhead, MoreModesThanTheTablesStartNoThread) {
  Modes modes = fifty_modes();
  modes.einstein_temp.push_back(300.0f);
  modes.degeneracy.push_back(1);
  const Sweep sweep{1.0f, 1.0f, 1e6f, modes.einstein_temp.data(), modes.degeneracy.data(), MAX_MODES + 1};
  const std::unique_ptr<SweepAhead> ahead(SweepAhead::start(sweep, 2));
  EXPECT_EQ(ahead, nullptr);
  const Sweep fifty{1.0f, 1.0f, 1e6f, modes.einstein_temp.data(), modes.degeneracy.data(), MAX_MODES};
  const std::unique_ptr<SweepAhead> fits(SweepAhead::start(fifty, 2));
  EXPECT_NE(fits, nullptr);
}

TEST(SweepAhead, TheWorkIsCountedUpToALimit) {
  const float theta[] = {100.0f, 200.0f};
  const std::int32_t g[] = {1, 1};
  struct Case {
    Sweep sweep;
    std::int64_t limit;
    std::int64_t work;
  } cases[] = {
      {{1, 1, 1000, theta, g, 2}, 5000, 2000},
      {{1, 1, 1000, theta, g, 2}, 1999, 1999},
      {{1, 1, 1000, theta, g, 0}, 1000, 0},               // no mode: no work
      {{1, 1, 1000, theta, g, -3}, 1000, 0},
      {{1, 0, 1, theta, g, 1}, 1000000, 1000000},         // a stalled sweep that faults goes on
      {{3e38f, 1e37f, FLT_MAX, theta, g, 2}, 1000, 10},   // five rows, then the overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sweep_work(c.sweep, c.limit), c.work) << c.sweep.t_initial << " " << c.sweep.t_step << " " << c.limit;
  }
}

}  // namespace
}  // namespace quelt
