// Long sweeps on 1, 2 and all the cores this process may use (as `taskset -c` gives them):
// whatever the threads compute ahead, standard output, standard error, the exit status and
// both files are those of the run on one core, where no thread starts; a fault early, mid-way
// or at a block's edge is reported after the same rows; an interrupt still leaves whole
// buffers; and no thread is left by the time the plotter runs.
//
// QUELT_PROGRAM and QUELT_RUN_PREFIX run another build under an emulator, as for program_test:
// with Wine, the Windows program, which takes its cores from the affinity mask taskset sets.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "program/einstein.hpp"
#include "program/sweep_ahead.hpp"
#include "program_run.hpp"
#include "program_texts.hpp"

namespace quelt::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t ROW = 22;
constexpr std::size_t BUFFER = 1024;

std::vector<int> own_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {0};
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  }
  return cores;
}

// The list `taskset -c` takes for the first `count` cores of this process.
std::string core_list(std::size_t count) {
  const std::vector<int> cores = own_cores();
  std::string list;
  for (std::size_t i = 0; i < count && i < cores.size(); ++i) list += (i > 0 ? "," : "") + std::to_string(cores[i]);
  return list;
}

// Text that reads back as exactly `value`.
std::string exact(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Fifty modes of 20, 40, ... 1000 K (times 10 to the `exponent`), some negative, with `theta`
// in place of the 18th when given.
std::string modes(const std::string& theta = "", int exponent = 0) {
  std::string text = "50\n";
  for (int i = 1; i <= 50; ++i) {
    const std::string t = i == 18 && !theta.empty()
                              ? theta
                              : std::to_string(i % 7 == 0 ? -20 * i : 20 * i) + "E" + std::to_string(exponent);
    text += t + " " + std::to_string(i % 5 == 0 ? -1 : 1 + i % 3) + "\n";
  }
  return text;
}

// Whether the exponential of the program under test is exactly 1 at a small positive `x`. The
// Windows programs' library runs at the x87 unit's own precision and its result is rounded to
// double when stored: 1 + x rounded first to 64 bits is the midpoint 1 + 2^-53, rounded then to
// the even 1, up to 2^-53 + 2^-64, where this system's library gives 1 up to 2^-53 alone.
bool exponential_is_one(double x) {
  if (under_wine()) return x < 0x1.002p-53;
  return std::exp(x) == 1.0;
}

// An Einstein temperature whose term first divides by zero at row `row` of the sweep 1, 2, 3, ...:
// the smallest θ whose ratio at that temperature has eˣ exactly 1 while the row before does not.
float dividing_by_zero_at(int row) {
  const auto first_fault = [](float theta) {
    for (int r = 0; r < 100000; ++r) {
      const double x = static_cast<double>(theta) / static_cast<double>(static_cast<float>(r + 1));
      if (exponential_is_one(x)) return r;
    }
    return 100000;
  };
  // The first faulting row grows with θ: a search over the bits of positive floats.
  std::uint32_t low = std::bit_cast<std::uint32_t>(1e-20f);
  std::uint32_t high = std::bit_cast<std::uint32_t>(1e-10f);
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (first_fault(std::bit_cast<float>(mid)) < row) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::bit_cast<float>(low);
}

// A first temperature from which the sweep by `step` writes exactly `rows` rows before its
// advance overflows.
float overflowing_after(int rows, float step) {
  const auto count = [step](float start) {
    float t = start;
    for (int n = 1;; ++n) {
      const double s = static_cast<double>(t) + static_cast<double>(step);
      if (std::fabs(s) >= 0x1.ffffffp127) return n;
      t = static_cast<float>(s);
    }
  };
  // Fewer rows from a higher start: a search over the bits of the start.
  std::uint32_t low = std::bit_cast<std::uint32_t>(1e38f);
  std::uint32_t high = std::bit_cast<std::uint32_t>(FLT_MAX);
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (count(std::bit_cast<float>(mid)) > rows) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::bit_cast<float>(low);
}

// The threads of a running process; 0 once it has ended (it stays unreaped until the watcher
// returns).
long threads_of(int pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string stat;
  if (FILE* f = std::fopen((proc + "/stat").c_str(), "r")) {
    char line[512] = {};
    if (std::fgets(line, sizeof line, f) != nullptr) stat = line;
    std::fclose(f);
  }
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size() || stat[name_end + 2] == 'Z') return 0;
  std::error_code gone;
  long n = 0;
  for (auto it = fs::directory_iterator(proc + "/task", gone); !gone && it != fs::directory_iterator();
       it.increment(gone)) {
    ++n;
  }
  return gone ? 0 : n;
}

// ThreadSanitizer keeps a thread of its own once the first thread has started.
#if defined(__SANITIZE_THREAD__)
constexpr long SANITIZER_THREADS = 1;
#else
constexpr long SANITIZER_THREADS = 0;
#endif

class Cores : public ::testing::Test {
 protected:
  Folder stubs;
  std::size_t all = own_cores().size();
  // Under an emulator the threads counted are the emulator's, and it is what the plotter's
  // parent is named: only the bytes are compared.
  bool threads_counted = run_prefix().empty();

  void SetUp() override {
    // The stand-in plotter notes how many threads the program has while it waits for it.
    const char* counts_threads =
        "#!/bin/sh\n"
        "p=$PPID\n"
        "while [ \"$p\" -gt 1 ]; do\n"
        "  if [ \"$(cat /proc/$p/comm)\" = quelt ]; then ls /proc/$p/task | wc -l > threads.log; break; fi\n"
        "  p=$(awk '/^PPid/ {print $2}' /proc/$p/status)\n"
        "done\n";
    stand_in_plotter(stubs, counts_threads);
    // The Windows interpreter runs a batch file, which has no threads to count.
    stubs.write("wgnuplot.cmd", "@exit /b 0\r\n");
  }

  struct Run {
    Outcome outcome;
    std::string results;
    std::string script;
    std::string threads_at_plot;  // "" when the plotter did not run
    long most_threads = 0;        // the most threads seen while it ran
  };

  Run quelt(const std::string& answers, std::size_t cores, Launch how = {}) {
    Folder folder;
    how.input = Input::file;
    how.chunks = {{answers}};
    how.prefix = {"taskset", "-c", core_list(cores)};
    std::atomic<long> most{0};
    if (!how.while_running) {
      how.while_running = [&most](int pid) {
        for (long n; (n = threads_of(pid)) > 0; std::this_thread::sleep_for(1ms)) {
          if (n > most) most = n;
        }
      };
    }
    Run r;
    r.outcome = run_program(folder, stubs, how);
    r.results = folder.has("QUELT.OUT") ? folder.read("QUELT.OUT") : "";
    r.script = folder.has("quelt.gnp") ? folder.read("quelt.gnp") : "";
    r.threads_at_plot = folder.has("threads.log") ? folder.read("threads.log") : "";
    r.most_threads = most;
    return r;
  }

  // Runs the answers on 1, 2 and all cores, and holds every run to the one on one core.
  Run on_every_core_count(const std::string& answers, const std::string& what, bool expect_threads) {
    const Run one = quelt(answers, 1);
    if (threads_counted) {
      EXPECT_LE(one.most_threads, 1 + SANITIZER_THREADS) << what << ": threads on one core";
    }
    for (std::size_t cores : {std::size_t{2}, all}) {
      if (cores > all) continue;
      const Run many = quelt(answers, cores);
      const std::string where = what + " on " + std::to_string(cores) + " cores";
      EXPECT_EQ(many.outcome.status, one.outcome.status) << where;
      EXPECT_EQ(many.outcome.err, one.outcome.err) << where;
      EXPECT_EQ(many.outcome.out, one.outcome.out) << where;
      EXPECT_TRUE(many.results == one.results) << where << ": the tables differ";
      EXPECT_TRUE(many.script == one.script) << where << ": the plot scripts differ";
      if (!threads_counted) continue;
      EXPECT_EQ(many.threads_at_plot, one.threads_at_plot.empty() ? "" : std::to_string(1 + SANITIZER_THREADS) + "\n")
          << where << ": threads left when the plotter runs";
      if (expect_threads && cores >= 2) {
        EXPECT_GT(many.most_threads, 1) << where << ": no thread computed ahead";
      }
    }
    return one;
  }
};

// Sweeps long enough for threads: every file as on one core, ending inside a block, on a
// block's last row or one row into the next; each run has one thread left when it plots.
TEST_F(Cores, LongSweepsGiveTheFilesOfOneCore) {
  struct Case {
    std::string answers;
    std::size_t rows;  // 0: not counted
    // Threads seen while it runs: only a sweep much longer than the blocks in flight keeps its
    // threads (waiting for room) until near its end, whatever the load of the machine.
    bool threads_seen;
  } cases[] = {
      {"0.25 0.25 1000\n" + modes(), 4000, false},
      {"1 1 100000\n3\n300 3 50 1 1000 2\n", 100000, true},
      {"-1000 0.5 3095.5\n" + modes(), 4 * BLOCK_ROWS, false},  // through 0; the last block full
      {"1 1 4097\n" + modes(), 2 * BLOCK_ROWS + 1, false},
      {"0.001 0.001 10\n" + modes(), 0, false},                  // a step that rounds at every row
  };
  for (const Case& c : cases) {
    const Run one = on_every_core_count(c.answers, c.answers.substr(0, c.answers.find('\n')), c.threads_seen);
    EXPECT_EQ(one.outcome.status, 0) << c.answers;
    EXPECT_EQ(one.outcome.err, "") << c.answers;
    if (c.rows > 0) {
      EXPECT_EQ(one.results.size(), HEADER.size() + c.rows * ROW) << c.answers;
    }
    EXPECT_EQ(one.script, PLOT_LINE + one.results.substr(HEADER.size()) + PLOT_END) << c.answers;
    if (threads_counted) {
      EXPECT_EQ(one.threads_at_plot, "1\n") << c.answers;
    }
  }
}

// Faults early, mid-way, at the edges of a block and at the end: the same report after the
// same rows on any number of cores.
TEST_F(Cores, FaultsComeAfterTheSameRows) {
  struct Case {
    std::string what;
    std::string answers;
    std::string err;
    std::size_t rows;
  } cases[] = {
      {"0/0 at the first temperature above 0", "-10 1 100000\n" + modes("0"), FAULT_INVALID, 11},
      {"division by zero mid-way through a block", "1 1 100000\n" + modes(exact(dividing_by_zero_at(3000))),
       FAULT_DIVIDE_BY_ZERO, 3000},
      {"division by zero on a block's last row", "1 1 100000\n" + modes(exact(dividing_by_zero_at(BLOCK_ROWS - 1))),
       FAULT_DIVIDE_BY_ZERO, BLOCK_ROWS - 1},
      {"division by zero on a block's first row", "1 1 100000\n" + modes(exact(dividing_by_zero_at(BLOCK_ROWS))),
       FAULT_DIVIDE_BY_ZERO, BLOCK_ROWS},
      {"an overflowing advance after a block's last row",
       exact(overflowing_after(2 * BLOCK_ROWS, 1e34f)) + " 1E34 3.4028234E38\n" + modes("", 35), FAULT_OVERFLOW,
       2 * BLOCK_ROWS},
      {"an overflowing advance at the end", "3E38 1E34 3.4028234E38\n" + modes("", 35), FAULT_OVERFLOW, 0},
  };
  for (const Case& c : cases) {
    const Run one = on_every_core_count(c.answers, c.what, false);
    EXPECT_EQ(one.outcome.status, 1) << c.what;
    EXPECT_EQ(one.outcome.err, c.err) << c.what;
    if (c.rows > 0) {
      EXPECT_EQ(one.results.size(), HEADER.size() + c.rows * ROW) << c.what;
    }
    EXPECT_GT(one.results.size(), HEADER.size() + 10 * ROW) << c.what;
    EXPECT_EQ(one.script, PLOT_LINE + one.results.substr(HEADER.size())) << c.what;  // no "e" line
    EXPECT_EQ(one.threads_at_plot, "") << c.what;
  }
}

// An interrupt in the middle of a threaded sweep ends the process as the system ends it:
// nothing written on standard error, each file a prefix of the whole run in whole buffers.
TEST_F(Cores, AnInterruptKeepsWholeBuffers) {
  if (all < 2) GTEST_SKIP() << "one core: no thread starts";
  if (under_wine()) GTEST_SKIP() << "a Windows program gets no interrupt signal: Ctrl+C comes through a console";
  const std::string answers = "1 1 400000\n3\n300 3 50 1 1000 2\n";
  const Run whole = quelt(answers, 1);
  ASSERT_EQ(whole.outcome.status, 0);
  std::atomic<bool> interrupted{false};
  std::atomic<long> threads{0};
  Launch how;
  how.while_running = [&](int pid) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    const fs::path cwd = "/proc/" + std::to_string(pid) + "/cwd";
    while (std::chrono::steady_clock::now() < give_up) {
      std::error_code missing;
      if (fs::file_size(cwd / "QUELT.OUT", missing) >= 64 * BUFFER && !missing) {
        threads = threads_of(pid);
        kill(pid, SIGINT);
        interrupted = true;
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  };
  const Run cut = quelt(answers, all, how);
  ASSERT_TRUE(interrupted);
  if (threads_counted) {
    EXPECT_GT(threads, 1) << "no thread computed ahead";
  }
  EXPECT_EQ(cut.outcome.status, 128 + SIGINT);
  EXPECT_EQ(cut.outcome.err, "");
  EXPECT_EQ(cut.outcome.out.find(STOP), std::string::npos);
  EXPECT_EQ(cut.threads_at_plot, "");
  struct File {
    const char* name;
    const std::string& got;
    const std::string& whole;
  } files[] = {{"QUELT.OUT", cut.results, whole.results}, {"quelt.gnp", cut.script, whole.script}};
  for (const File& f : files) {
    EXPECT_GE(f.got.size(), 32 * BUFFER) << f.name;
    EXPECT_LT(f.got.size(), f.whole.size()) << f.name << ": the sweep had ended";
    EXPECT_EQ(f.got.size() % BUFFER, 0u) << f.name;
    EXPECT_TRUE(f.got == f.whole.substr(0, f.got.size())) << f.name << ": not a prefix of the complete run";
  }
}

}  // namespace
}  // namespace quelt::testing
