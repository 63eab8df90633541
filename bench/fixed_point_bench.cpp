// The F8.3 edit of a field against a hand formatter and against snprintf("%8.3f") on the same
// values, and a whole data row statement ("(2(2X,F8.3))" walked and edited) on a file of the
// in-memory platform. The benchmarks run interleaved, repeated; the medians' ratios are printed
// with their goals at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hand_f83.h"

#include "recio/fixed_point.hpp"
#include "recio/platform/memory.hpp"
#include "recio/start.hpp"
#include "recio/statements.hpp"
#include "recio/units.hpp"

namespace {

// Values like those of a sweep: Cv/R between 0 and 3, temperatures up to a few thousand.
const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> cv(0.0, 3.0), t(0.0, 3000.0);
    std::vector<double> out;
    for (int i = 0; i < 4096; ++i) out.push_back(i % 2 ? cv(rng) : t(rng));
    return out;
  }();
  return v;
}

void EditF83(benchmark::State& state) {
  char buf[recio::EDIT_BUFFER];
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(recio::edit_fixed(recio::real_bits(v[i]), 8, 3, 0, false, buf, recio::EDIT_BUFFER));
    benchmark::DoNotOptimize(buf);
    i = (i + 1) % v.size();
  }
}
BENCHMARK(EditF83);

// The field as the record gets it: the exact edit straight into the 8 positions.
void EditF83Field(benchmark::State& state) {
  char buf[8];
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : state) {
    recio::edit_fixed_field(recio::real_bits(v[i]), 8, 3, buf);
    benchmark::DoNotOptimize(buf);
    i = (i + 1) % v.size();
  }
}
BENCHMARK(EditF83Field);

void HandF83(benchmark::State& state) {
  char buf[8];
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : state) {
    hand_f83(buf, v[i]);
    benchmark::DoNotOptimize(buf);
    i = (i + 1) % v.size();
  }
}
BENCHMARK(HandF83);

void SnprintfF83(benchmark::State& state) {
  char buf[32];
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%8.3f", v[i]));
    benchmark::DoNotOptimize(buf);
    i = (i + 1) % v.size();
  }
}
BENCHMARK(SnprintfF83);

void DataRowStatement(benchmark::State& state) {
  recio::platform::MemoryPlatform sys;
  recio::platform::install(&sys);
  recio::start_layer();
  recio::open_unit(11, "QUELT.OUT", 9);
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : state) {
    recio::begin_write(11, "(2(2X,F8.3))", -1);
    recio::put_single(static_cast<float>(v[i]));
    recio::put_double(v[i + 1]);
    recio::end_write();
    i = (i + 2) % v.size();
    if (i == 0) {  // start the file again now and then, so that it does not grow without end
      recio::close_unit(11);
      sys.files.erase("QUELT.OUT");
      sys.writes.clear();
      recio::open_unit(11, "QUELT.OUT", 9);
    }
  }
  recio::platform::install(nullptr);
}
BENCHMARK(DataRowStatement);

// Keeps the median time per iteration of each benchmark while the console shows them.
class Medians : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        ns[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

void goal(const char* what, double ratio, double at_most) {
  std::printf("%-36s %6.3f  (goal at most %.2f)  %s\n", what, ratio, at_most, ratio <= at_most ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // Interleaved repetitions and their medians, unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true",
              aggregates = "--benchmark_report_aggregates_only=true";
  if (argc == 1) args.insert(args.end(), {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Medians medians;
  benchmark::RunSpecifiedBenchmarks(&medians);
  benchmark::Shutdown();
  auto& ns = medians.ns;
  if (ns.count("EditF83Field") && ns.count("HandF83") && ns.count("SnprintfF83")) {
    std::printf("F8.3 per field: exact edit in place %.1f ns, hand formatter %.1f ns, snprintf %.1f ns\n",
                ns["EditF83Field"], ns["HandF83"], ns["SnprintfF83"]);
    goal("F8.3 edit / hand formatter", ns["EditF83Field"] / ns["HandF83"], 1.5);
    goal("F8.3 edit / snprintf(\"%8.3f\")", ns["EditF83Field"] / ns["SnprintfF83"], 0.15);
  }
  return 0;
}
