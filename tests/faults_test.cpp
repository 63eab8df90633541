// The whole program under faults: a full disk, files and folders it may not write, a console
// that goes away, an interrupt in the middle of a long sweep and hostile input. Each run ends
// normally or with its report, and whatever was written before the fault stays in the files.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "program_run.hpp"
#include "program_texts.hpp"

namespace quelt::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t ROW = 22;     // a data row with its CR LF
constexpr std::size_t BUFFER = 1024;  // what a file's unit holds before it sends

// Writes a file piece by piece, so that a huge input is never held in memory here: the child
// starts as a copy of this process, and its peak size would include it.
struct Piece {
  std::string bytes;
  std::size_t times = 1;
};

void write_pieces(const fs::path& path, const std::vector<Piece>& pieces) {
  std::ofstream out(path, std::ios::binary);
  for (const Piece& p : pieces) {
    const std::size_t per_block = std::max<std::size_t>(1, 65536 / std::max<std::size_t>(1, p.bytes.size()));
    std::string block;
    std::size_t left = p.times;
    while (left > 0) {
      const std::size_t n = std::min(left, per_block);
      block.clear();
      for (std::size_t i = 0; i < n; ++i) block += p.bytes;
      out << block;
      left -= n;
    }
  }
}

class Faults : public ::testing::Test {
 protected:
  Folder folder;
  Folder stubs;
  Folder inputs;

  void SetUp() override {
    // A stand-in plotter that notes it was started; both folders open to every user.
    stand_in_plotter(stubs, "#!/bin/sh\necho started >> plotter.log\n",
                     fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec);
    for (const Folder* f : {&stubs, &inputs}) {
      fs::permissions(f->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
  }

  Outcome quelt(const std::string& input, Launch how = {}, const Folder* where = nullptr) {
    how.input = Input::file;
    if (how.chunks.empty() && how.input_path.empty()) how.chunks.push_back({input});
    return run_program(where != nullptr ? *where : folder, stubs, how,
                       copied_program.empty() ? program() : copied_program);
  }

  // Runs the program as `user` from here on. The build may lie in a folder that user cannot
  // enter (a checkout in a home folder of mode 0700): the program is copied to the stand-ins'
  // folder, which every user may enter. Empty when it can: the reason why it cannot.
  std::string run_as(const User& user, Launch& how) {
    how.prefix = user.prefix;
    if (user.prefix.empty()) return {};
    std::string why;
    copied_program = copy_for_others(program(), stubs, why);
    return why;
  }
  fs::path copied_program;  // the program to run, when not the build's own

  // The two files of a run without faults on the same answers.
  struct Files {
    std::string results;
    std::string script;
  };
  Files complete(const std::string& input) {
    Folder clean;
    Outcome o = quelt(input, {}, &clean);
    EXPECT_EQ(o.status, 0) << o.err;
    return {clean.read("QUELT.OUT"), clean.read("quelt.gnp")};
  }

  // Hands the folder to `user`, with `mode` as its permissions.
  void hand_over(const User& user, fs::perms mode) {
    ASSERT_EQ(chown(folder.path().c_str(), user.uid, user.gid), 0);
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      ASSERT_EQ(lchown(entry.path().c_str(), user.uid, user.gid), 0);
    }
    fs::permissions(folder.path(), mode);
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A full disk: the first buffer sent fails, and the exit sequence still closes the other file
// with every row it had taken.
TEST_F(Faults, DiskFull) {
  const std::string answers = "1 1 100\n1\n300 3\n";
  const Files whole = complete(answers);
  struct Case {
    const char* full;  // the file that is a link to the full device
    std::size_t results_rows;
    std::size_t script_rows;
  } cases[] = {
      // QUELT.OUT fills its buffer in the 46th row; quelt.gnp holds 45 rows by then.
      {"QUELT.OUT", 0, 45},
      // quelt.gnp fills its buffer in the 46th row, after QUELT.OUT has taken that row.
      {"quelt.gnp", 46, 0},
  };
  for (const Case& c : cases) {
    Folder here;
    fs::create_symlink("/dev/full", here / c.full);
    Outcome o = quelt(answers, {}, &here);
    EXPECT_EQ(o.status, 1) << c.full;
    EXPECT_EQ(o.err, report("F6422: WRITE(" + std::string(c.full) + ")", "el disco est\xE1 lleno")) << c.full;
    EXPECT_EQ(o.out, DIALOGUE + "\r\n") << c.full;  // no stop message; the exit ends the line
    EXPECT_FALSE(here.has("plotter.log")) << c.full;
    if (std::string(c.full) == "QUELT.OUT") {
      EXPECT_EQ(here.read("quelt.gnp"), whole.script.substr(0, PLOT_LINE.size() + c.script_rows * ROW));
    } else {
      EXPECT_EQ(here.read("QUELT.OUT"), whole.results.substr(0, HEADER.size() + c.results_rows * ROW));
    }
  }
}

// Memory that runs out from the very start (a tight address-space limit, `ulimit -v`): below the
// limit at which a run goes through, each run ends with the report of no memory, status 1, until
// the limit is too tight for the system to load the program at all. Never an abort.
TEST_F(Faults, NoMemoryFromTheStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves its shadow memory at start, far beyond any tight limit";
#endif
  if (!run_prefix().empty()) GTEST_SKIP() << "behind a run prefix the limit would be the prefix's";
  auto under_limit = [&](long kib) {
    for (const std::string& name : listing()) fs::remove(folder / name);
    Launch how;
    how.prefix = {"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024)};
    return quelt(EXAMPLE, how);
  };
  // The smallest limit that lets a whole run through, to 4 KiB.
  long fails = 1024;
  long passes = 256 * 1024;
  const Outcome whole = under_limit(passes);
  ASSERT_EQ(whole.status, 0) << whole.err;
  while (passes - fails > 4) {
    const long middle = (fails + passes) / 2;
    (under_limit(middle).status == 0 ? passes : fails) = middle;
  }
  // The run's later shortages name their statement; the first ones come before any.
  const std::regex no_memory("\r\nrun-time error F6700(: [A-Z]+\\([^)]*\\))?\r\n- no hay memoria suficiente\r\n");
  int reports = 0;
  for (long kib = passes - 4;; kib -= 4) {
    ASSERT_GT(kib, 1024) << "no limit below which the program does not load";
    const Outcome o = under_limit(kib);
    if (o.status == 127) {  // the system's loader could not map the program or its libraries
      EXPECT_EQ(o.out, "") << kib << " KiB";
      break;
    }
    ASSERT_EQ(o.status, 1) << kib << " KiB\n" << o.err;
    EXPECT_TRUE(std::regex_match(o.err, no_memory)) << kib << " KiB\n" << o.err;
    EXPECT_FALSE(folder.has("plotter.log")) << kib << " KiB";
    ++reports;
  }
  EXPECT_GT(reports, 0) << "no limit gave the report of no memory";
}

// An old table that may only be read: the open succeeds for reading, the first output is
// refused, and the old contents stay.
TEST_F(Faults, ReadOnlyOldFile) {
  const User user = unprivileged();
  if (!user.available) GTEST_SKIP() << "no unprivileged user to run as";
  folder.write("QUELT.OUT", "an old table\r\n");
  fs::permissions(folder / "QUELT.OUT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  hand_over(user, fs::perms::owner_all);
  Launch how;
  if (const std::string why = run_as(user, how); !why.empty()) GTEST_SKIP() << "the unprivileged user cannot reach the program: " << why;
  Outcome o = quelt(EXAMPLE, how);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, write_refused("WRITE(QUELT.OUT)"));
  EXPECT_EQ(o.out, DIALOGUE + "\r\n");
  EXPECT_EQ(folder.read("QUELT.OUT"), "an old table\r\n");
  EXPECT_EQ(folder.read("quelt.gnp"), "");  // created by its open, never written
  EXPECT_FALSE(folder.has("plotter.log"));
}

// A current folder the user may not write: the open that would create a file is refused,
// and an old file that could be opened keeps its contents.
TEST_F(Faults, AFolderTheUserMayNotWrite) {
  const User user = unprivileged();
  if (!user.available) GTEST_SKIP() << "no unprivileged user to run as";
  struct Case {
    bool old_table;
    const char* refused;
  } cases[] = {{false, "QUELT.OUT"}, {true, "quelt.gnp"}};
  for (const Case& c : cases) {
    fs::permissions(folder.path(), fs::perms::owner_all);
    for (const std::string& name : listing()) fs::remove(folder / name);
    if (c.old_table) folder.write("QUELT.OUT", "an old table\r\n");
    const std::vector<std::string> before = listing();
    hand_over(user, fs::perms::owner_read | fs::perms::owner_exec);
    Launch how;
    if (const std::string why = run_as(user, how); !why.empty()) GTEST_SKIP() << "the unprivileged user cannot reach the program: " << why;
    Outcome o = quelt(EXAMPLE, how);
    EXPECT_EQ(o.status, 1) << c.refused;
    EXPECT_EQ(o.err, cannot_use(c.refused)) << c.refused;
    EXPECT_EQ(o.out, DIALOGUE + "\r\n") << c.refused;
    EXPECT_EQ(listing(), before) << c.refused;
    if (c.old_table) {
      EXPECT_EQ(folder.read("QUELT.OUT"), "an old table\r\n");
    }
  }
}

// An interrupt during a long sweep ends the process at once: no report, no exit sequence, and
// each file holds the buffers sent so far, a prefix of the complete run.
TEST_F(Faults, AnInterruptKeepsWholeBuffers) {
  const std::string answers = "1 1 200000\n1\n300 3\n";
  const Files whole = complete(answers);
  std::atomic<bool> interrupted{false};
  Launch how;
  how.while_running = [&](int pid) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
      std::error_code missing;
      if (fs::file_size(folder / "QUELT.OUT", missing) >= 64 * BUFFER && !missing) {
        kill(pid, SIGINT);
        interrupted = true;
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  };
  Outcome o = quelt(answers, how);
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(o.status, 128 + SIGINT);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find(STOP), std::string::npos);
  EXPECT_FALSE(folder.has("plotter.log"));
  struct File {
    const char* name;
    const std::string& whole;
  } files[] = {{"QUELT.OUT", whole.results}, {"quelt.gnp", whole.script}};
  for (const File& f : files) {
    const std::string got = folder.read(f.name);
    EXPECT_GE(got.size(), 32 * BUFFER) << f.name;
    EXPECT_LT(got.size(), f.whole.size()) << f.name << ": the sweep had ended";
    EXPECT_EQ(got.size() % BUFFER, 0u) << f.name;
    EXPECT_TRUE(got == f.whole.substr(0, got.size())) << f.name << ": not a prefix of the complete run";
  }
}

// Hostile redirected input: each case gives the value or the report the reading rules give,
// never a crash. Huge inputs are written to a file piece by piece.
TEST_F(Faults, HostileInput) {
  struct Case {
    const char* what;
    std::vector<Piece> input;
    std::string err;  // empty: the example's run, rows and all
  } cases[] = {
      {"a 10 MB line of blanks before the answers", {{" ", 10u << 20}, {EXAMPLE}}, ""},
      {"a 1 MB run of digits", {{"1", 1u << 20}, {" 50 200\n1\n300 3\n"}}, TOO_LONG_A_VALUE},
      {"1 MB of carriage returns with no line feed: one record", {{"\r", 1u << 20}, {"\n" + EXAMPLE}}, ""},
      {"records ended by CR alone run on to the end of the input", {{"50\r50\r200\r1\r300 3\r"}}, end_of_input(QUESTION_SWEEP)},
      {"binary bytes in a real value", {{"\x80\xFF\x01\x7F 50 200\n1\n300 3\n"}}, not_a_real("?\xFF??")},
      {"1 MB of binary bytes", {{"\x01\x80\xFE\x1B", 1u << 18}, {"\n" + EXAMPLE}}, TOO_LONG_A_VALUE},
      {"a NUL byte ends an integer", {{std::string("50 50 200\n1\0zz\n300 3\n", 21)}}, ""},
      {"a NUL byte in a real", {{std::string("50\0 50 200\n1\n300 3\n", 20)}}, not_a_real("50?")},
      {"1 MB of NUL bytes", {{std::string(1, '\0'), 1u << 20}, {"\n" + EXAMPLE}}, TOO_LONG_A_VALUE},
      {"the input ends inside a quoted value", {{"50 50 200\n1\n'300"}}, end_of_input(QUESTION_PAIRS)},
      {"the input ends inside parentheses", {{"50 50 200\n1\n(300"}}, end_of_input(QUESTION_PAIRS)},
      {"a quoted value given to a real", {{"'50' 50 200\n1\n300 3\n"}},
       report("F6504: READ(CON)", "se esperaba un n\xFAmero, no un texto entre par\xE9ntesis o comillas")},
      {"Ctrl+Z ends an integer among its digits", {{"50 50 200\n1\x1A" "9\n300 3\n"}}, ""},
      {"Ctrl+Z in a real", {{"50\x1A 50 200\n1\n300 3\n"}}, not_a_real("50?")},
      {"Ctrl+Z third from the end of a block loses the block", {{"50 50 200\n1\n300 3\x1A\r\n"}}, end_of_input(QUESTION_SWEEP)},
      {"Ctrl+Z third from the end of a full block", {{" ", 129}, {"\x1A  " + EXAMPLE}}, end_of_input(QUESTION_SWEEP)},
      {"Ctrl+Z after the last line", {{EXAMPLE + "\x1A"}}, ""},
  };
  for (const Case& c : cases) {
    const fs::path input = inputs / "input";
    write_pieces(input, c.input);
    for (const std::string& name : listing()) fs::remove(folder / name);
    Launch how;
    how.input_path = input;
    Outcome o = quelt("", how);
    if (c.err.empty()) {
      EXPECT_EQ(o.status, 0) << c.what << "\n" << o.err;
      EXPECT_EQ(o.err, "") << c.what;
      EXPECT_EQ(folder.read("QUELT.OUT"), HEADER + EXAMPLE_ROWS) << c.what;
      EXPECT_EQ(folder.read("quelt.gnp"), PLOT_LINE + EXAMPLE_ROWS + PLOT_END) << c.what;
    } else {
      EXPECT_EQ(o.status, 1) << c.what;
      EXPECT_EQ(o.err, c.err) << c.what;
      EXPECT_FALSE(folder.has("QUELT.OUT")) << c.what;
    }
  }
}

// The memory a run takes does not grow with its input: a huge input peaks where a small one
// of the same kind does. (The sizes are the process's peak resident size.)
TEST_F(Faults, HostileInputInBoundedMemory) {
  struct Case {
    const char* what;
    std::vector<Piece> small;
    std::vector<Piece> huge;
  } cases[] = {
      {"a line of blanks", {{" ", 100}, {EXAMPLE}}, {{" ", 10u << 20}, {EXAMPLE}}},
      {"a run of digits", {{"1", 300}, {"\n"}}, {{"1", 4u << 20}, {"\n"}}},
      {"carriage returns without line feeds", {{"\r", 100}, {"\n" + EXAMPLE}}, {{"\r", 10u << 20}, {"\n" + EXAMPLE}}},
      {"NUL bytes", {{std::string(1, '\0'), 300}}, {{std::string(1, '\0'), 4u << 20}}},
      {"a quoted value that never ends", {{"'"}, {"x", 300}}, {{"'"}, {"x", 4u << 20}}},
  };
  for (const Case& c : cases) {
    long peak[2] = {0, 0};
    for (int size = 0; size < 2; ++size) {
      const fs::path input = inputs / "input";
      write_pieces(input, size == 0 ? c.small : c.huge);
      for (const std::string& name : listing()) fs::remove(folder / name);
      Launch how;
      how.input_path = input;
      Outcome o = quelt("", how);
      EXPECT_TRUE(o.status == 0 || o.status == 1) << c.what << ": status " << o.status << "\n" << o.err;
      peak[size] = o.peak_kb;
    }
    ASSERT_GT(peak[0], 0) << c.what;
    // The huge inputs are 4 MiB and more; a run that kept them would grow by as much. Behind a
    // run prefix (an emulator, valgrind) the peak is the prefix's too, whose own tables grow
    // with the code it has run: half the smallest huge input still shows a kept input.
    const long margin = run_prefix().empty() ? 512 : 2048;
    EXPECT_LT(peak[1] - peak[0], margin) << c.what << ": " << peak[0] << " KiB, then " << peak[1] << " KiB";
  }
}

}  // namespace
}  // namespace quelt::testing
