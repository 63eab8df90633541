// Arbitrary bytes as redirected standard input to the program's kind of free-form reads:
// three reals, an integer count, that many real-integer pairs, a statement without items,
// over and over until the input runs out. Every run must end in a report or at the end of
// the input, never outside a buffer and never in a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "recio/platform/memory.hpp"
#include "recio/start.hpp"
#include "recio/statements.hpp"
#include "recio/units.hpp"

namespace {

// Enough statements to go past any block boundary of a small input; each consumes at least
// one record or ends the run, so the loop is bounded by the input as well.
constexpr int MAX_STATEMENTS = 64;
constexpr std::int32_t MAX_PAIRS = 50;

void run_statements() {
  float reals[3] = {};
  std::int32_t count = 0;
  for (int statement = 0; statement < MAX_STATEMENTS; ++statement) {
    recio::begin_free_read(5);
    switch (statement % 4) {
      case 0:
        for (float& r : reals) recio::read_real32(r);
        break;
      case 1:
        recio::read_int32(count);
        break;
      case 2:
        for (std::int32_t pair = 0; pair < std::clamp(count, 0, MAX_PAIRS); ++pair) {
          float temperature = 0.0F;
          std::int32_t degeneracy = 0;
          recio::read_real32(temperature);
          recio::read_int32(degeneracy);
        }
        break;
      default:
        break;  // no items: one record is consumed all the same
    }
    recio::end_read();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  recio::platform::MemoryPlatform sys;
  sys.stdin_console = false;
  recio::platform::install(&sys);
  recio::start_layer();
  sys.feed(std::string(reinterpret_cast<const char*>(data), size));
  try {
    run_statements();
  } catch (const recio::platform::ProcessExit&) {
    // A report or the end of the input ended the run, as it ends the process.
  }
  recio::platform::install(nullptr);
  return 0;
}
