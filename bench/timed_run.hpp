// What the whole-program benchmarks share: running a program on a sweep's answers and timing
// it, the median of a series, files read and written whole, and the answers of a sweep.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {
namespace fs = std::filesystem;

struct Timing {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// The cores of this process, the last first (the first cores of a machine take most of its
// interrupts).
inline std::vector<int> own_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {0};
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cores.insert(cores.begin(), c);
  }
  return cores;
}

// Runs `program` (with `argument`, when given) in `folder` on the first `cores` cores of this
// process (all with 0), with standard input from `answers` and standard output and error
// discarded.
inline Timing run(const fs::path& program, const fs::path& folder, const fs::path& answers, const std::string& path,
                  std::size_t cores = 0, const char* argument = nullptr) {
  const std::vector<int> mine = cores > 0 ? own_cores() : std::vector<int>{};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (cores > 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t i = 0; i < cores && i < mine.size(); ++i) CPU_SET(mine[i], &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(125);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open(answers.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("PATH", path.c_str(), 1);
    execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Timing t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.peak_kb = usage.ru_maxrss;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return t;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The answers: a sweep from `step` to `last` by `step`, then `modes` modes.
inline std::string answers(const std::string& step, const std::string& last, int modes = 50) {
  std::string text = step + " " + step + " " + last + "\n" + std::to_string(modes) + "\n";
  for (int i = 1; i <= modes; ++i) text += std::to_string(20 * i) + " " + std::to_string(1 + i % 3) + "\n";
  return text;
}

}  // namespace bench
