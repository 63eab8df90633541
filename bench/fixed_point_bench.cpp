// The F8.3 edit of a double against snprintf("%8.3f") on the same values, and a whole data
// row statement ("(2(2X,F8.3))" compiled, walked and edited) on a file of the in-memory
// platform.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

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
    recio::begin_write(11, "(2(2X,F8.3))(2(2X,F8.3))e", -1);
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

}  // namespace
