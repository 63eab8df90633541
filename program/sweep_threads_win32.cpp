#include "sweep_ahead.hpp"
#include "sweep_threads.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bit>
#include <cstdint>

namespace quelt {

int cores_available() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 1;
  const int cores = std::popcount(static_cast<std::uintptr_t>(process));
  return cores > 0 ? cores : 1;
}

// Windows delivers no signals to the program's threads: nothing to hold back.
void start_threads_quietly(const std::function<void()>& start) { start(); }

}  // namespace quelt
