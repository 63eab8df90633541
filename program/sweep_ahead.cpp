#include "sweep_ahead.hpp"

#include "einstein.hpp"
#include "sweep_steps.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "recio/arithmetic_faults.hpp"
#include "sweep_threads.hpp"

namespace quelt {

std::int64_t sweep_work(const Sweep& sweep, std::int64_t limit) {
  if (sweep.mode_count <= 0 || limit <= 0) return 0;
  const std::int64_t modes = sweep.mode_count;
  const std::int64_t rows_enough = limit / modes + (limit % modes != 0 ? 1 : 0);
  SweepSteps steps(sweep.t_initial, sweep.t_step, sweep.t_final);
  std::int64_t rows = 1;
  while (rows < rows_enough && steps.next()) ++rows;
  return rows * modes < limit ? rows * modes : limit;
}

namespace {

// Blocks in flight: two per thread (the main thread counted), and some more, so that no
// thread waits for room while the main thread computes a block itself (with few threads it
// takes its share) or writes one; the memory stays flat in rows (186 KiB a block).
constexpr int BLOCKS_PER_THREAD = 2;
constexpr int SPARE_BLOCKS = 4;

struct Block {
  // Block k of the sweep holds its rows k × BLOCK_ROWS onwards.
  float temperatures[BLOCK_ROWS];
  double values[BLOCK_ROWS];
  std::uint8_t flagged[BLOCK_ROWS];
  recio::LaidRecord laid[BLOCK_ROWS];  // each row's record, where laid out ahead
  std::int32_t rows = 0;
  bool done = false;  // the values are computed (guarded by the pool's mutex)
};

}  // namespace

struct SweepAhead::Pool {
  // The mode tables, read by every thread at every row, on cache lines of their own: a line
  // shared with what the main thread writes at every row (the SweepAhead beside the pool on the
  // heap) would be taken from the threads at each of its rows.
  alignas(64) float einstein_temp[MAX_MODES] = {};
  std::int32_t degeneracy[MAX_MODES] = {};
  std::int32_t mode_count = 0;
  const recio::RecordLayout* row_layout = nullptr;  // the rows' records laid out by it (nullptr: none)

  ~Pool() { recio::release_record_layout(row_layout); }

  std::mutex mutex;
  std::condition_variable work;   // a block may be handed out, or the threads are to stop
  std::condition_variable ready;  // a block is done
  std::vector<Block> blocks;      // block k in blocks[k % size]
  std::int64_t handed = 0;        // blocks handed out so far
  std::int64_t reading = 0;       // the block the main thread reads or reads next
  SweepSteps steps{0, 0, 0};      // at the first temperature of block `handed`
  bool predicting = true;         // false from the end of the sweep or an overflowing step on
  bool reading_block = false;     // the main thread holds block `reading`
  std::atomic<bool> stopping{false};
  std::vector<std::thread> threads;

  // Hands out the next block with its temperatures, or nullptr when there is none to hand out
  // (the prediction is over, or the window is full). The mutex is held.
  Block* claim() {
    if (!predicting || stopping.load(std::memory_order_relaxed)) return nullptr;
    if (handed >= reading + static_cast<std::int64_t>(blocks.size())) return nullptr;
    Block& b = blocks[static_cast<std::size_t>(handed % static_cast<std::int64_t>(blocks.size()))];
    predict(b);
    b.done = false;
    ++handed;
    return &b;
  }

  // The temperatures of one block from where `steps` stands, each step as the sweep makes it. The
  // prediction is over at the end of the sweep, and at a step whose rounding overflows: the
  // block ends with the row before that step, which the main thread makes itself and which
  // ends the run with its report. No rounding made here overflows.
  void predict(Block& b) {
    std::int32_t n = 0;
    while (n < BLOCK_ROWS) {
      b.temperatures[n++] = steps.temperature();
      if (!steps.next()) {
        predicting = false;
        break;
      }
    }
    b.rows = n;
  }

  // The sums of a block's rows, with the calling thread's traps masked: a row whose flags
  // were raised is marked, to be computed by the main thread.
  void compute(Block& b) {
    recio::take_fp_faults();
    for (std::int32_t r = 0; r < b.rows; ++r) {
      if (stopping.load(std::memory_order_relaxed)) return;
      // The library's exponential without the layer's error rule: a row on which it raises a
      // flag is computed again by the main thread, through the layer.
      b.values[r] = heat_capacity_ahead(b.temperatures[r], einstein_temp, degeneracy, mode_count);
      b.flagged[r] = 0;
      if (recio::take_fp_faults() != 0) {
        b.flagged[r] = 1;
      } else if (row_layout != nullptr) {
        // The row's record as its statements lay it out: the temperature, then Cv/R. Editing
        // works on the bits alone and raises no flag.
        const recio::RealBits items[] = {recio::real_bits(b.temperatures[r]), recio::real_bits(b.values[r])};
        recio::lay_out_ahead(*row_layout, items, 2, b.laid[r]);
      }
    }
  }

  void run() {
    recio::hold_fp_traps();  // no traps on this thread: the flags only
    std::unique_lock lock(mutex);
    for (;;) {
      Block* b = claim();
      if (b == nullptr) {
        if (stopping.load(std::memory_order_relaxed) || !predicting) return;
        work.wait(lock);
        continue;
      }
      lock.unlock();
      compute(*b);
      lock.lock();
      b->done = true;
      ready.notify_one();
    }
  }
};

SweepAhead* SweepAhead::start(const Sweep& sweep, int workers, const char* row_format) {
  // More modes than the tables hold are never cut short: the caller computes every row.
  if (workers <= 0 || sweep.mode_count > MAX_MODES) return nullptr;
  // Beyond this many, one thread writing every row is far slower than they compute.
  constexpr int MOST_WORKERS = 63;
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  SweepAhead* ahead = nullptr;
  try {
    ahead = new SweepAhead;
    ahead->pool_ = new Pool;
    Pool& p = *ahead->pool_;
    p.mode_count = sweep.mode_count;
    for (std::int32_t i = 0; i < p.mode_count; ++i) {
      p.einstein_temp[i] = sweep.einstein_temp[i];
      p.degeneracy[i] = sweep.degeneracy[i];
    }
    p.steps = SweepSteps(sweep.t_initial, sweep.t_step, sweep.t_final);
    p.row_layout = recio::share_record_layout(row_format, -1);  // nullptr: the rows are edited as written
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): workers is at most MOST_WORKERS, the int sum is small
    p.blocks.resize(static_cast<std::size_t>(BLOCKS_PER_THREAD * (workers + 1) + SPARE_BLOCKS));
  } catch (const std::bad_alloc&) {
    delete ahead;
    return nullptr;  // no room: the rows are computed as they are written
  }
  Pool& p = *ahead->pool_;
  start_threads_quietly([&p, workers] {
    for (int i = 0; i < workers; ++i) {
      try {
        p.threads.emplace_back([&p] { p.run(); });
      } catch (const std::exception&) {
        break;  // as many as the system gives
      }
    }
  });
  if (p.threads.empty()) {
    delete ahead;
    return nullptr;
  }
  return ahead;
}

bool SweepAhead::take_next_block(float temperature, double& cv_over_r) {
  if (pool_ == nullptr) return false;
  Pool& p = *pool_;
  std::unique_lock lock(p.mutex);
  recio::offer_laid_record(nullptr);  // the block's records may be laid over from here on
  if (p.reading_block) {
    // The block just read is free for the threads again.
    p.reading_block = false;
    ++p.reading;
    p.work.notify_one();
  }
  rows_ = row_ = 0;
  const std::int64_t k = p.reading;
  const auto slot = [&p](std::int64_t index) -> Block& {
    return p.blocks[static_cast<std::size_t>(index % static_cast<std::int64_t>(p.blocks.size()))];
  };
  for (;;) {
    if (p.stopping.load(std::memory_order_relaxed)) return false;
    if (k < p.handed && slot(k).done) break;
    if (k >= p.handed && !p.predicting) return false;  // no row beyond here is computed ahead
    // While the next block is not done, this thread computes one ahead too, with its traps
    // masked meanwhile.
    recio::hold_fp_traps();
    Block* b = p.claim();
    if (b == nullptr) {
      recio::release_fp_traps();
      p.ready.wait(lock);
      continue;
    }
    lock.unlock();
    p.compute(*b);
    recio::release_fp_traps();
    lock.lock();
    b->done = true;
  }
  const Block& b = slot(k);
  p.reading_block = true;
  temperatures_ = b.temperatures;
  values_ = b.values;
  flagged_ = b.flagged;
  laid_ = b.laid;
  rows_ = b.rows;
  lock.unlock();
  return take(temperature, cv_over_r);
}

SweepAhead::~SweepAhead() {
  finish();
  delete pool_;
}

void SweepAhead::finish() {
  if (pool_ == nullptr) return;
  recio::offer_laid_record(nullptr);
  Pool& p = *pool_;
  {
    std::lock_guard lock(p.mutex);
    p.stopping.store(true, std::memory_order_relaxed);
  }
  p.work.notify_all();
  for (std::thread& t : p.threads) {
    if (t.joinable()) t.join();
  }
  rows_ = row_ = 0;
}

}  // namespace quelt
