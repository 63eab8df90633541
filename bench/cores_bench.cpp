// The long sweep on 1, 2 and all the cores this process may use: the program, restricted to
// those cores as `taskset` would, against the single-threaded floor of its arithmetic, the
// same program built without threads (and the hand-written single-threaded peer in its two
// modes, and the I/O limit: the program's own bytes written again in its own system calls,
// where the build has them), in alternating runs, medians compared, in a temporary folder
// (TMPDIR's). Then the files of every run against
// the single-threaded program's, byte for byte; the peak memory of a threaded sweep of 100 000
// and of 1 million rows; and where threads start to pay: the sums of sweeps of growing size
// with threads and without.
//
// Usage: cores_bench [runs]   (5 runs of each by default)
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "timed_run.hpp"
#include "program/einstein.hpp"
#include "program/sweep_steps.hpp"
#include "program/sweep_ahead.hpp"

namespace {
using namespace bench;

struct Contender {
  const char* name;
  fs::path program;
  std::size_t cores;
  bool writes;        // writes the program's two files
  std::string argument;  // the one argument it is given, if any
  std::vector<double> times;
  long peak_kb = 0;
};

// The sums of every row of the sweep on this thread, in seconds.
double sums_alone(const quelt::Sweep& sweep) {
  const auto start = std::chrono::steady_clock::now();
  float temperature = sweep.t_initial;
  double kept = 0;
  for (bool more = true; more;) {
    double x = 0;
    kept += quelt::heat_capacity(temperature, sweep.einstein_temp, sweep.degeneracy, sweep.mode_count, x);
    const quelt::Advance next = quelt::advance(temperature, sweep.t_step, sweep.t_final);
    temperature = next.temperature;
    more = next.more;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (kept == -1) std::printf("(never)\n");
  return seconds;
}

// The same with `workers` threads computing ahead, started and stopped within the time.
double sums_ahead(const quelt::Sweep& sweep, int workers) {
  const auto start = std::chrono::steady_clock::now();
  quelt::SweepAhead* ahead = quelt::SweepAhead::start(sweep, workers);
  float temperature = sweep.t_initial;
  double kept = 0;
  for (bool more = true; more;) {
    double value = 0;
    if (ahead == nullptr || !ahead->take(temperature, value)) {
      double x = 0;
      value = quelt::heat_capacity(temperature, sweep.einstein_temp, sweep.degeneracy, sweep.mode_count, x);
    }
    kept += value;
    const quelt::Advance next = quelt::advance(temperature, sweep.t_step, sweep.t_final);
    temperature = next.temperature;
    more = next.more;
  }
  delete ahead;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (kept == -1) std::printf("(never)\n");
  return seconds;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::size_t all = own_cores().size();

  std::string pattern = (fs::temp_directory_path() / "quelt-cores-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path work = pattern;
  fs::create_directory(work / "stubs");
  write(work / "stubs" / "wgnuplot", "#!/bin/sh\nexit 0\n");
  fs::permissions(work / "stubs" / "wgnuplot", fs::perms::owner_all);
  const std::string path = (work / "stubs").string() + ":/usr/bin:/bin";
  const fs::path long_sweep = work / "long.txt";
  write(long_sweep, answers("0.001", "1000"));

  // Peak memory of threaded sweeps of 100 000 rows and of the long one, on all cores (as many
  // threads for both), first, while this process is small: the child starts as a copy of it.
  // The long one's files stay in `spare` for the I/O limit to write again.
  const fs::path medium_sweep = work / "medium.txt";
  write(medium_sweep, answers("0.01", "1000"));
  const fs::path spare = work / "spare";
  fs::create_directory(spare);
  const Timing medium = run(QUELT_PROGRAM, spare, medium_sweep, path, all);
  const Timing whole = run(QUELT_PROGRAM, spare, long_sweep, path, all);

  const char* const HAND_CALLS = "hand-written C peer, the program's system calls";
  const char* const IO_LIMIT = "I/O limit (the program's bytes, its writes)";
  std::vector<Contender> contenders = {
      // The single-threaded ones on the one core the program gets alone, so that its three
      // runs on one core compare like with like.
      {"floor (one exponential a term, single thread)", SWEEP_FLOOR, 1, false, {}, {}},
      {"program without threads", QUELT_SERIAL, 1, true, {}, {}},
#ifdef SWEEP_HAND_PEER
      {"hand-written C peer (single thread)", SWEEP_HAND_PEER, 1, true, {}, {}},
      {HAND_CALLS, SWEEP_HAND_PEER, 1, true, "calls", {}},
#endif
#ifdef SWEEP_IO_LIMIT
      {IO_LIMIT, SWEEP_IO_LIMIT, 1, true, spare.string(), {}},
#endif
      {"program on 1 core", QUELT_PROGRAM, 1, true, {}, {}},
      {"program on 2 cores", QUELT_PROGRAM, 2, true, {}, {}},
      {"program on all cores", QUELT_PROGRAM, all, true, {}, {}},
  };
  for (std::size_t c = 0; c < contenders.size(); ++c) fs::create_directory(work / std::to_string(c));

  bool ok = true;
  std::string reference[2];
  for (int r = 0; r < runs; ++r) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      // The order turns with each run, so that no one always runs first.
      const std::size_t which = (k + static_cast<std::size_t>(r)) % contenders.size();
      Contender& c = contenders[which];
      const fs::path folder = work / std::to_string(which);
      fs::remove(folder / "QUELT.OUT");
      fs::remove(folder / "quelt.gnp");
      const Timing t =
          run(c.program, folder, long_sweep, path, c.cores, c.argument.empty() ? nullptr : c.argument.c_str());
      if (t.status != 0) {
        std::printf("%s ended with status %d\n", c.name, t.status);
        return 1;
      }
      c.times.push_back(t.seconds);
      c.peak_kb = std::max(c.peak_kb, t.peak_kb);
    }
    // Every threaded run's files are the single-threaded program's, byte for byte.
    if (r == 0) {
      reference[0] = read(work / "1" / "QUELT.OUT");
      reference[1] = read(work / "1" / "quelt.gnp");
    }
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      if (contenders[k].program != QUELT_PROGRAM && std::string_view(contenders[k].name) != IO_LIMIT) continue;
      const fs::path folder = work / std::to_string(k);
      if (read(folder / "QUELT.OUT") != reference[0] || read(folder / "quelt.gnp") != reference[1]) {
        std::printf("the files of the %s differ from the program's without threads\n", contenders[k].name);
        ok = false;
      }
    }
  }

  const long rows = static_cast<long>((reference[0].size() - 19) / 22);
  const double floor_time = median(contenders[0].times);
  const double serial_time = median(contenders[1].times);
  std::printf("sweep on the cores: %ld rows of 50 modes, %d runs each, median wall time, %zu cores here\n", rows,
              runs, all);
  for (const Contender& c : contenders) {
    const double t = median(c.times);
    std::printf("  %-48s %8.3f s   /floor %.3f   /no threads %.3f\n", c.name, t, t / floor_time, t / serial_time);
  }
  const auto time_of = [&](std::size_t cores) {
    for (const Contender& c : contenders) {
      if (c.program == QUELT_PROGRAM && c.cores == cores) return median(c.times);
    }
    return 0.0;
  };
  const double on_all = time_of(all);
  const double on_two = time_of(2);
  const double on_one = time_of(1);
  const auto time_named = [&](const char* name) {
    for (const Contender& c : contenders) {
      if (std::string_view(c.name) == name) return median(c.times);
    }
    return 0.0;
  };
  std::printf("goals:\n");
  std::printf("  all cores  program/floor      %.3f  (at most 0.4)  %s\n", on_all / floor_time,
              verdict(on_all / floor_time <= 0.4));
  if (const double io_limit = time_named(IO_LIMIT); io_limit > 0) {
    std::printf("  all cores  program/I/O limit  %.3f  (at most 1.3)  %s\n", on_all / io_limit,
                verdict(on_all / io_limit <= 1.3));
  }
  std::printf("  2 cores    program/floor      %.3f  (at most 0.9)  %s\n", on_two / floor_time,
              verdict(on_two / floor_time <= 0.9));
  std::printf("  1 core     program/no threads %.3f  (at most 1.0, within 2%% of noise)  %s\n", on_one / serial_time,
              verdict(on_one / serial_time <= 1.02));
  if (const double hand_calls = time_named(HAND_CALLS); hand_calls > 0) {
    std::printf("  1 core     program/hand C peer making its system calls  %.3f  (at most 1.0)  %s\n",
                on_one / hand_calls, verdict(on_one / hand_calls <= 1.0));
  }
  std::printf("peak memory on all cores: %ld KiB for 100000 rows, %ld KiB for %ld rows: %s\n", medium.peak_kb,
              whole.peak_kb, rows, whole.peak_kb <= medium.peak_kb + 256 ? "flat" : "GROWS");
  ok = ok && medium.status == 0 && whole.status == 0;
  std::printf("rows: %s\n", ok ? "every threaded run's files are the single-threaded program's, byte for byte"
                                : "MISMATCH");

  // Where threads pay, in this process, without the writing (which threads do not change):
  // the sums of sweeps of growing size on this thread alone, and with 1, 3, 7 and one fewer
  // than all cores' threads started, every row taken from them in order, and stopped.
  const int repeats = 6 * runs + 1;
  const int workers[] = {1, 3, 7, static_cast<int>(all) - 1};
  std::printf("threshold: sums alone, median ms of %d, on this thread and with threads computing ahead\n", repeats);
  std::printf("  %-30s %9s", "rows x modes", "alone");
  for (int w : workers) std::printf("  %2d thread%s", w, w == 1 ? " " : "s");
  std::printf("\n");
  struct Size {
    int rows;
    int modes;
  } sizes[] = {{500, 50}, {2000, 50}, {4000, 50}, {10000, 50}, {40000, 50}, {100000, 50},
               {200000, 1}, {1000000, 1}, {100000, 3}, {50000, 8}};
  float einstein_temp[50];
  std::int32_t degeneracy[50];
  for (int i = 0; i < 50; ++i) {
    einstein_temp[i] = 20.0f * static_cast<float>(i + 1);
    degeneracy[i] = 1 + (i + 1) % 3;
  }
  for (const Size& size : sizes) {
    const quelt::Sweep sweep{1.0f, 1.0f, static_cast<float>(size.rows), einstein_temp, degeneracy, size.modes};
    std::vector<double> alone;
    for (int r = 0; r < repeats; ++r) alone.push_back(sums_alone(sweep));
    std::printf("  %7d x %2d = %9ld %9.3f", size.rows, size.modes, static_cast<long>(size.rows) * size.modes,
                1e3 * median(alone));
    for (int w : workers) {
      std::vector<double> ahead;
      for (int r = 0; r < repeats && w >= 1 && w < static_cast<int>(all); ++r) ahead.push_back(sums_ahead(sweep, w));
      if (ahead.empty()) {
        std::printf("  %10s", "-");
      } else {
        std::printf("  %10.3f", 1e3 * median(ahead));
      }
    }
    std::printf("\n");
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
