// The rows computed ahead, for the program's build that never starts a thread: linked in place
// of program/sweep_ahead.cpp, so that the benchmarks time the program on one thread against
// its threads with nothing else changed.
#include "program/sweep_ahead.hpp"

namespace quelt {

int cores_available() { return 1; }
std::int64_t sweep_work(const Sweep&, std::int64_t) { return 0; }
SweepAhead* SweepAhead::start(const Sweep&, int, const char*) { return nullptr; }
SweepAhead::~SweepAhead() = default;
bool SweepAhead::take_next_block(float, double&) { return false; }
void SweepAhead::finish() {}

}  // namespace quelt
