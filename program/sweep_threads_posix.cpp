/*
 * Counts the cores in the calling thread's affinity mask, and starts threads under a signal mask
 * they inherit.
 */
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <cerrno>

#include "sweep_ahead.hpp"
#include "sweep_threads.hpp"

namespace quelt {

int cores_available() {
  // The affinity mask, in a set large enough for the machine.
  for (int count = 1024; count <= (1 << 16); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(count));
    if (set == nullptr) return 1;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(count));
    CPU_ZERO_S(size, set);
    const int got = sched_getaffinity(0, size, set);
    const int cores = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return cores > 0 ? cores : 1;
    // EINVAL means the set is smaller than the kernel's mask, so 1024 is retried as 2048, up to
    // 65536.
    if (errno != EINVAL) return 1;
  }
  return 1;
}

void start_threads_quietly(const std::function<void()>& start) {
  sigset_t all;
  sigfillset(&all);
  sigset_t kept;
  // A new thread copies its creator's mask, so blocking must precede start().
  pthread_sigmask(SIG_BLOCK, &all, &kept);
  start();
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

}  // namespace quelt
