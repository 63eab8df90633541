// The long sweep: about a million rows of 50 modes, answers from a file, both files in a
// temporary folder (TMPDIR's). The program, its naive peer, the floor and the hand-written C
// peer (in its one-write mode and making the program's own system calls) run in turn,
// alternating, and the medians of their times are compared; the program's rows are checked
// against the naive peer's and the hand peer's against the program's, and its peak
// memory is measured on a short and on the long sweep. Last, a typical run against a program
// that only starts and exits.
//
// Usage: sweep_bench [runs]   (5 runs of each by default)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "timed_run.hpp"

namespace {
using namespace bench;

// A field of printf's "%8.3f" as the program writes it: no zero before the point, no sign on
// a value that rounds to zero.
std::string without_leading_zero(std::string field) {
  if (field == "  -0.000") return "    .000";
  auto zero = field.find("0.");
  if (zero != std::string::npos && (zero == 0 || field[zero - 1] == ' ' || field[zero - 1] == '-')) {
    field.erase(zero, 1);
    field.insert(0, 1, ' ');
  }
  return field;
}

// True when the exact decimal value (as "%.25f" writes it) lies halfway between two values of
// three decimals: printf rounds such a tie to even, the program away from zero.
bool is_tie(const std::string& exact) {
  const auto point = exact.find('.');
  return point != std::string::npos && exact.size() > point + 4 && exact[point + 4] == '5' &&
         exact.find_first_not_of('0', point + 5) == std::string::npos;
}

// True when the exact decimal value lies so near the middle between two values of three
// decimals that a rounding made in floating point may fall on either side of it.
bool is_near_tie(const std::string& exact) {
  const auto point = exact.find('.');
  if (point == std::string::npos || exact.size() < point + 12) return false;
  const std::string beyond = exact.substr(point + 4, 8);
  return beyond == "49999999" || beyond == "50000000";
}

struct Comparison {
  long rows = -1;  // the rows compared, or -1 after a difference
  long ties = 0;   // fields that differ only in the rounding of an exact tie
};

// Compares the program's table with the peer's, row by row, with the exact value of each of
// the peer's fields at hand; prints the first difference.
Comparison compare_tables(const std::string& program, const std::string& peer, const std::string& values,
                          bool (*tie)(const std::string&) = is_tie) {
  std::istringstream a(program);
  std::istringstream b(peer);
  std::istringstream v(values);
  std::string row_a;
  std::string row_b;
  Comparison result;
  long rows = 0;
  for (bool header = true;; header = false) {
    const bool more_a = static_cast<bool>(std::getline(a, row_a));
    const bool more_b = static_cast<bool>(std::getline(b, row_b));
    if (!more_a && !more_b) break;
    if (more_a != more_b) {
      std::printf("the tables differ in length after %ld rows\n", rows);
      return result;
    }
    bool same = row_a == row_b;
    if (!header) {
      std::string exact[2];
      v >> exact[0] >> exact[1];
      same = row_a.size() == 21 && row_b.size() == 21 && row_a.substr(20) == "\r" && row_b.substr(20) == "\r";
      for (int f = 0; f < 2 && same; ++f) {
        const std::string mine = row_a.substr(static_cast<std::size_t>(10 * f), 10);
        const std::string theirs = "  " + without_leading_zero(row_b.substr(static_cast<std::size_t>(10 * f + 2), 8));
        if (mine == theirs) continue;
        // A tie: both fields hold the exact value rounded, one up and one down.
        const double gap = std::fabs(std::strtod(mine.c_str(), nullptr) - std::strtod(theirs.c_str(), nullptr));
        same = tie(exact[f]) && gap > 0.0009 && gap < 0.0011;
        if (same) ++result.ties;
      }
    }
    if (!same) {
      std::printf("row %ld differs: program \"%s\", peer \"%s\"\n", rows, row_a.c_str(), row_b.c_str());
      return result;
    }
    if (!header) ++rows;
  }
  result.rows = rows;
  return result;
}

// ---- The hand-written C peer: its rows held against the program's, its time beside it.

// Compares the hand peer's table with the program's; the exact values are the naive peer's.
// The peer's two modes write the same files.
void check_hand_peer(const fs::path& work) {
  const Comparison compared = compare_tables(read(work / "program" / "QUELT.OUT"), read(work / "hand" / "QUELT.OUT"),
                                             read(work / "peer" / "values.txt"), is_near_tie);
  const std::string table = read(work / "hand" / "QUELT.OUT");
  const std::string script = read(work / "hand" / "quelt.gnp");
  const bool script_ok = script == " plot '-' with lines\r\n" + table.substr(19) + " e\r\n";
  const bool modes_agree =
      read(work / "hand-calls" / "QUELT.OUT") == table && read(work / "hand-calls" / "quelt.gnp") == script;
  if (compared.rows > 0 && script_ok && modes_agree)
    std::printf("rows: the hand peer's rows are the program's (%ld fields a near tie rounded the other way),\n"
                "      in both its modes\n",
                compared.ties);
  else
    std::printf("rows: the hand peer's rows differ from the program's\n");
}

void print_against_hand_peer(double program_time, double hand_time, double hand_calls_time) {
  std::printf("  hand C    %8.3f s   program/hand  %.3f  (goal at most 1.1)  %s   one write a file\n", hand_time,
              program_time / hand_time, program_time / hand_time <= 1.1 ? "met" : "MISSED");
  std::printf("  hand C    %8.3f s   program/hand  %.3f  (goal at most 1.0)  %s   the program's system calls\n",
              hand_calls_time, program_time / hand_calls_time, program_time / hand_calls_time <= 1.0 ? "met" : "MISSED");
}

// ---- A typical run against a C program that only starts and exits.

// The dialogue of a typical run (a sweep of four rows, one mode), the plotter a stand-in on
// PATH that exits at once; RUNS x 40 runs of each, alternating, median wall time.
void start_and_exit(const fs::path& quelt, const fs::path& work, const std::string& path, int runs) {
  const fs::path folder = work / "typical";
  fs::create_directory(folder);
  const fs::path typical = work / "typical.txt";
  write(typical, "50 50 200\n1\n300 3\n");
  std::vector<double> times[3];
  const fs::path programs[3] = {quelt, START_EXIT, START_EXIT};
  const char* arguments[3] = {nullptr, nullptr, "command"};
  for (int r = 0; r < 40 * runs; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int which = (k + r) % 3;
      const Timing t = run(programs[which], folder, typical, path, 0, arguments[which]);
      if (t.status != 0) {
        std::printf("%s ended with status %d\n", programs[which].c_str(), t.status);
        return;
      }
      times[which].push_back(t.seconds);
    }
  }
  const double program_time = median(times[0]);
  const double floor_time = median(times[1]);
  std::printf("typical run (50 50 200 / 1 / 300 3, a stand-in plotter), %d runs each, median wall time\n",
              40 * runs);
  std::printf("  program   %8.3f ms\n", 1000 * program_time);
  std::printf("  start-exit%8.3f ms   program/start-exit %.3f  (goal at most 1.5)  %s\n", 1000 * floor_time,
              program_time / floor_time, program_time / floor_time <= 1.5 ? "met" : "MISSED");
  std::printf("  start, the plotter command through the interpreter, exit %8.3f ms   program/that %.3f\n",
              1000 * median(times[2]), program_time / median(times[2]));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path quelt = QUELT_PROGRAM;
  const fs::path peer = SWEEP_PEER;
  const fs::path floor = SWEEP_FLOOR;
  const fs::path hand = SWEEP_HAND;

  std::string pattern = (fs::temp_directory_path() / "quelt-sweep-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path work = pattern;
  for (const char* sub : {"program", "peer", "floor", "hand", "hand-calls", "stubs"}) fs::create_directory(work / sub);
  // A plotter that does nothing: the plot is not part of the sweep's cost.
  write(work / "stubs" / "wgnuplot", "#!/bin/sh\nexit 0\n");
  fs::permissions(work / "stubs" / "wgnuplot", fs::perms::owner_all);
  const std::string path = (work / "stubs").string() + ":/usr/bin:/bin";
  const fs::path long_sweep = work / "long.txt";
  const fs::path short_sweep = work / "short.txt";
  write(long_sweep, answers("0.001", "1000"));
  write(short_sweep, answers("0.001", "1"));

  // The short sweep first, while this process is small: the child starts as a copy of it.
  Timing short_run = run(quelt, work / "program", short_sweep, path);
  const long short_rows = static_cast<long>((fs::file_size(work / "program" / "QUELT.OUT") - 19) / 22);

  constexpr int RIVALS = 5;  // the program, the naive peer, the floor, the hand C peer in its two modes
  std::vector<double> times[RIVALS];
  long peak_long = 0;
  for (int r = 0; r < runs; ++r) {
    const fs::path programs[RIVALS] = {quelt, peer, floor, hand, hand};
    const char* folders[RIVALS] = {"program", "peer", "floor", "hand", "hand-calls"};
    const char* arguments[RIVALS] = {nullptr, nullptr, nullptr, nullptr, "calls"};
    for (int k = 0; k < RIVALS; ++k) {
      // The order turns with each run, so that no one always runs first.
      const int which = (k + r) % RIVALS;
      const fs::path folder = work / folders[which];
      fs::remove(folder / "QUELT.OUT");
      fs::remove(folder / "quelt.gnp");
      Timing t = run(programs[which], folder, long_sweep, path, 0, arguments[which]);
      if (t.status != 0) {
        std::printf("%s ended with status %d\n", programs[which].c_str(), t.status);
        return 1;
      }
      times[which].push_back(t.seconds);
      if (which == 0) peak_long = std::max(peak_long, t.peak_kb);
    }
  }

  // Once more, untimed, with the exact value of every field beside the peer's rows.
  if (run(peer, work / "peer", long_sweep, path, 0, "values").status != 0) return 1;
  const std::string table = read(work / "program" / "QUELT.OUT");
  const Comparison compared =
      compare_tables(table, read(work / "peer" / "QUELT.OUT"), read(work / "peer" / "values.txt"));
  const long rows = compared.rows;
  const std::string script = read(work / "program" / "quelt.gnp");
  const bool script_ok = script == " plot '-' with lines\r\n" + table.substr(19) + " e\r\n";

  const double program_time = median(times[0]);
  const double peer_time = median(times[1]);
  const double floor_time = median(times[2]);
  std::printf("sweep: %ld rows of 50 modes, %d runs each, median wall time\n", rows, runs);
  std::printf("  program   %8.3f s\n", program_time);
  std::printf("  peer      %8.3f s   program/peer  %.3f  (goal at most 0.3)  %s\n", peer_time,
              program_time / peer_time, program_time / peer_time <= 0.3 ? "met" : "MISSED");
  std::printf("  floor     %8.3f s   program/floor %.3f  (goal at most 1.5)  %s\n", floor_time,
              program_time / floor_time, program_time / floor_time <= 1.5 ? "met" : "MISSED");
  print_against_hand_peer(program_time, median(times[3]), median(times[4]));
  if (rows > 0 && script_ok) {
    std::printf("rows: the program's rows hold the peer's numbers (%ld fields an exact tie, rounded away from\n"
                "      zero by the program and to even by printf); the script holds the same rows\n",
                compared.ties);
  } else {
    std::printf("rows: MISMATCH\n");
  }
  check_hand_peer(work);
  std::printf("peak memory: %ld KiB for %ld rows, %ld KiB for %ld rows: %s (goal flat)\n", short_run.peak_kb,
              short_rows, peak_long, rows, peak_long <= short_run.peak_kb + 256 ? "flat" : "GROWS");
  start_and_exit(quelt, work, path, runs);
  fs::remove_all(work);
  return rows > 0 && script_ok && short_run.status == 0 ? 0 : 1;
}
