// The whole program in surroundings a careful user or an attacker may set up: standard handles
// closed by the caller, files that are not ordinary files, a second run in the same folder, a
// terminal in another mode, interrupts and input typed ahead while the plotter runs, signals the
// caller ignores. Every case runs the real binary in a folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "program_texts.hpp"
#include "recio/termination.hpp"

namespace quelt::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string DIALOGUE = PROMPT_SWEEP + "\r\n" + PROMPT_MODES + "\r\n" + PROMPT_PAIRS;
const std::string REDIRECTED = DIALOGUE + "\r\n" + STOP + "\r\n";
const std::string EXAMPLE = "50 50 200\n1\n300 3\n";
const std::string EXAMPLE_ROWS =
    "    50.000      .269\r\n"
    "   100.000     1.489\r\n"
    "   150.000     2.172\r\n"
    "   200.000     2.496\r\n";
// One mode of Einstein temperature 0: the first row faults, after both files are open.
const std::string FAULTING = "50 50 200\n1\n0 3\n";
const std::string FAULT_REPORT = "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n";

std::string report(const std::string& statement, int code, const std::string& message = {}) {
  return "\r\nrun-time error F" + std::to_string(6000 + code) + statement + "\r\n- " +
         (message.empty() ? std::string(recio::message_text(code)) : message) + "\r\n";
}

[[maybe_unused]] bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

class Surroundings : public ::testing::Test {
 protected:
  Folder folder;
  Folder stubs;

  void SetUp() override { plotter("#!/bin/sh\necho started >> plotter.log\n"); }

  // The stand-in plotter first on PATH: a shell script run in the program's folder.
  void plotter(const std::string& script) {
    stubs.write("wgnuplot", script);
    fs::permissions(stubs / "wgnuplot", fs::perms::owner_all);
  }

  Outcome quelt(const std::string& input, Launch how = {}, const Folder* where = nullptr) {
    if (how.chunks.empty() && !input.empty()) how.chunks.push_back({input});
    how.environment.push_back("PATH=" + stubs.path().string() + ":" + std::getenv("PATH"));
    how.environment.push_back("DISPLAY=");
    return run(bin_folder() / "quelt", where != nullptr ? *where : folder, how);
  }

  std::string results() const { return folder.read("QUELT.OUT"); }
  std::string script() const { return folder.read("quelt.gnp"); }
};

// A standard descriptor closed by the caller is the null device to the program: no file takes
// its place, so neither a report nor the final message ever lands in a table.
TEST_F(Surroundings, ClosedStandardDescriptors) {
  for (int mask = 1; mask < 8; ++mask) {
    std::vector<int> closed;
    for (int fd = 0; fd < 3; ++fd) {
      if ((mask & (1 << fd)) != 0) closed.push_back(fd);
    }
    const bool in = (mask & 1) == 0;
    const bool out = (mask & 2) == 0;
    const bool err = (mask & 4) == 0;
    const std::string what = "closed mask " + std::to_string(mask);
    struct Run {
      const std::string& answers;
      int status;
      std::string stderr_text;
      std::string table;
      std::string plot;
    } runs[] = {
        {EXAMPLE, 0, "", HEADER + EXAMPLE_ROWS, PLOT_LINE + EXAMPLE_ROWS + " e\r\n"},
        {FAULTING, 1, FAULT_REPORT, HEADER, PLOT_LINE},
    };
    for (const Run& r : runs) {
      for (const char* name : {"QUELT.OUT", "quelt.gnp", "plotter.log"}) fs::remove(folder / name);
      Launch how;
      how.closed = closed;
      Outcome o = quelt(r.answers, how);
      if (!in) {
        // No answers can come from the null device: the first read meets the end of the input.
        EXPECT_EQ(o.status, 1) << what;
        EXPECT_EQ(o.err, err ? report(": READ(CON)", 501) : "") << what;
        EXPECT_EQ(o.out, out ? PROMPT_SWEEP + "\r\n" : "") << what;
        EXPECT_FALSE(folder.has("QUELT.OUT")) << what;
        continue;
      }
      EXPECT_EQ(o.status, r.status) << what << " " << r.answers;
      EXPECT_EQ(o.err, err ? r.stderr_text : "") << what << " " << r.answers;
      EXPECT_EQ(results(), r.table) << what << " " << r.answers;
      EXPECT_EQ(script(), r.plot) << what << " " << r.answers;
      if (out) {
        EXPECT_EQ(o.out, r.status == 0 ? REDIRECTED : DIALOGUE + "\r\n") << what << " " << r.answers;
      }
    }
  }
}

}  // namespace
}  // namespace quelt::testing
