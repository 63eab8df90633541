// The Windows program at the edges a Windows user meets, under Wine: a console window whose
// command interpreter started the program, the letters typed under each of its usual code
// pages, a console left without line input, a file that another Windows program holds open or
// has mapped, an interpreter planted where none may be looked for, a closed standard input,
// the rows and the exponentials against the Linux library's, and the DLLs the program needs.
// The small Windows programs these runs use beside it (tests/windows) are in
// QUELT_WINDOWS_TOOLS.
//
// QUELT_PROGRAM names the Windows program and QUELT_RUN_PREFIX the Wine loader to run it with,
// as for program_test; without Wine every test here skips itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process.hpp"
#include "program_run.hpp"
#include "program_texts.hpp"
#include "typed_steps.hpp"

namespace quelt::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The system's interpreter, by the name every Windows system gives it.
const fs::path SYSTEM_CMD = "C:\\windows\\system32\\cmd.exe";

fs::path tools() {
  const char* folder = std::getenv("QUELT_WINDOWS_TOOLS");
  return folder != nullptr ? fs::path(folder) : fs::path();
}

// Another Windows program of QUELT_WINDOWS_TOOLS, run in `folder` beside the program: `beside`
// starts `tool` on `arguments` on a thread of its own, waits (a minute at most) until the tool
// has created `file` with `ready_suffix` to say it is under way, then calls `runs`, and ends the
// tool by creating `file` with ".release". Gives back whether the tool got under way, and how
// it ended.
struct Beside {
  bool under_way = false;
  Outcome tool;
};

template <typename Runs>
Beside beside(const Folder& folder, const std::string& tool, const std::vector<std::string>& arguments,
              const std::string& file, const std::string& ready_suffix, Runs runs) {
  Beside result;
  std::thread thread([&] {
    Launch how;
    how.input = Input::null;
    how.arguments = arguments;
    how.time_limit = 150s;
    result.tool = run(tools() / tool, folder, how);
  });
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!folder.has(file + ready_suffix) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  result.under_way = folder.has(file + ready_suffix);
  if (result.under_way) runs();
  folder.write(file + ".release", "");
  thread.join();
  return result;
}

class Windows : public ::testing::Test {
 protected:
  Folder folder;
  Folder stubs;

  void SetUp() override {
    if (!under_wine()) GTEST_SKIP() << "the Windows program under Wine";
    if (tools().empty() || !fs::exists(tools() / "holder.exe")) {
      GTEST_SKIP() << "QUELT_WINDOWS_TOOLS names no folder with the test's Windows programs";
    }
    // The stand-in plotter, found by the interpreter along PATH, notes its arguments.
    stubs.write("wgnuplot.cmd", "@echo %1^|%2^|>>plotter.log\r\n");
  }
};

// Whatever is typed ahead when the run ends on a report (pasted answers after a bad one, the rest
// of a typed line longer than a console read) never reaches the interpreter that started the
// program, which reads the console next: the program discards it. The interpreter still runs
// what is typed after the run, so the console did reach it.
TEST_F(Windows, WhatIsTypedAheadOfAReportNeverReachesTheInterpreter) {
  const std::string injected = "echo INJECTED> injected.txt\r";
  struct Case {
    const char* what;
    std::string typed;  // at the first question, in one piece, as a paste is
    std::string err;
  } cases[] = {
      {"one byte past the longest line", std::string(131, ' ') + injected, TOO_LONG_A_LINE},
      {"the length of two reads and more", std::string(300, ' ') + injected, TOO_LONG_A_LINE},
      {"a bad answer, then a command", "50 x 200\r" + injected + "1\r300 3\r", not_a_real("x")},
      {"51 modes, then a command", "50 50 200\r51\r" + injected, TOO_MANY_MODES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder here;
    // Wine's console drops what is typed while it sets the terminal up: once it has, a harmless
    // command, typed again every so often until it has run. Then the program, what is typed
    // ahead at its first question, and a command once the program has ended.
    TypedSteps steps(here);
    steps.once_keystrokes().until_file("echo READY> ready.txt\r", "ready.txt", 2s)
        .once_file("ready.txt", windows_path(program()) + "& echo ENDED> ended.txt\r")
        .once_shown(QUESTION_SWEEP, c.typed)
        .once_file("ended.txt", "echo AFTER> after.txt\r")
        .once_file("after.txt", "exit\r");
    Launch how;
    how.input = Input::terminal;
    how.time_limit = 180s;
    how.typing = steps.typing();
    const Outcome o = run(SYSTEM_CMD, here, how);
    ASSERT_TRUE(here.has("ready.txt")) << "the console took nothing typed";
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(here.has("after.txt")) << "the interpreter did not get the console back";
    EXPECT_FALSE(here.has("injected.txt")) << "what was typed ahead ran as a command";
    EXPECT_FALSE(here.has("QUELT.OUT"));
  }
}

// The letters typed at the console, whatever its code page (`chcp`: 850 is the Spanish
// console's, 437 many others'): a report shows them as typed, and a character the program's
// own lack (─, which 850 and 437 have) as "?"; a code page without it (1252) makes it "-"
// itself. Standard error a pipe gets the program's single bytes; the console window shows
// characters (Wine's console, in a UTF-8 terminal, as UTF-8; it moves its cursor between
// writes, so a piece of the report is looked for). One interpreter runs the program under each
// code page in turn, each run once the one before has ended.
TEST_F(Windows, AReportShowsTheLettersTypedWhateverTheConsolesCodePage) {
  const std::string typed = "a\xC3\xB1o-caf\xC3\xA9-veinti\xC3\xBAn\xE2\x94\x80";  // on the terminal, in UTF-8
  const struct {
    const char* code_page;
    std::string read;
  } cases[] = {
      {"850", "a\xF1o-caf\xE9-veinti\xFAn?"},
      {"437", "a\xF1o-caf\xE9-veinti\xFAn?"},
      {"1252", "a\xF1o-caf\xE9-veinti\xFAn-"},
      {"65001", "a\xF1o-caf\xE9-veinti\xFAn?"},
  };
  for (bool on_console : {false, true}) {
    SCOPED_TRACE(on_console ? "standard error the console window" : "standard error a pipe");
    Folder here;
    // As above: a harmless command until Wine's console has taken one, then each run once the
    // one before has ended, and its answer at its first question.
    TypedSteps steps(here);
    steps.once_keystrokes().until_file("echo READY> ready.txt\r", "ready.txt", 2s);
    std::string before = "ready.txt";
    for (const auto& c : cases) {
      const std::string ended = std::string("ended") + c.code_page + ".txt";
      steps.once_file(before, std::string("chcp ") + c.code_page + ">NUL& " + windows_path(program()) +
                                  "& echo ENDED> " + ended + "\r")
          .once_shown(QUESTION_SWEEP, typed + "\r");
      before = ended;
    }
    steps.once_file(before, "exit\r");
    Launch how;
    how.input = Input::terminal;
    how.error_on_terminal = on_console;
    how.terminal_columns = 200;  // a report's line unfolded
    how.environment = {"LC_ALL=C.UTF-8"};
    how.time_limit = 240s;
    how.typing = steps.typing();
    const Outcome o = run(SYSTEM_CMD, here, how);
    ASSERT_TRUE(here.has("ready.txt")) << "the console took nothing typed";
    EXPECT_FALSE(here.has("QUELT.OUT"));
    std::string reports;  // one run's after another's
    std::size_t shown_from = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string("code page ") + c.code_page);
      EXPECT_TRUE(here.has(std::string("ended") + c.code_page + ".txt")) << "the run did not end";
      reports += not_a_real(c.read);
      if (on_console) {
        const std::size_t at = o.out.find(in_utf8("\xAB" + c.read + "\xBB"), shown_from);
        EXPECT_NE(at, std::string::npos) << o.out;
        if (at != std::string::npos) shown_from = at + 1;
      }
    }
    EXPECT_EQ(o.err, on_console ? "" : reports);
  }
}

// A parent program may leave the console's input without line input and echo (here with
// processed input, mouse and insert mode, the mode 1f1): Enter then arrives as a lone CR. The
// answers are still taken line by line up to the longest line, and the parent finds its mode as
// it left it once the program has ended.
TEST_F(Windows, AnswersAreTakenWhateverTheConsolesInputMode) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> typed;  // each line at its question
    int status;
    std::string err;
    std::string table;
  } cases[] = {
      {"three answers",
       {{QUESTION_SWEEP, "50 50 200\r"}, {"INDEPENDIENTES", "1\r"}, {"Temp. de Einstein", "300 3\r"}},
       0, "", HEADER + EXAMPLE_ROWS},
      {"a line one byte past the longest", {{QUESTION_SWEEP, std::string(131, '1') + "\r"}}, 1,
       TOO_LONG_A_LINE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder here;
    Launch how;
    how.input = Input::terminal;
    how.time_limit = 30s;
    how.arguments = {"1f1", windows_path(program())};
    // Typed once the console has set the terminal up; each line once the program (started after
    // the parent set its mode) asks the question it answers.
    TypedSteps steps(here);
    steps.once_keystrokes();
    for (const auto& [question, line] : c.typed) steps.once_shown(question, line);
    how.typing = steps.typing();
    const Outcome o = run_program(here, stubs, how, tools() / "console_mode.exe");
    ASSERT_TRUE(here.has("console_mode.set")) << "the console's mode could not be set: " << o.err;
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(here.has("QUELT.OUT") ? here.read("QUELT.OUT") : "", c.table);
    EXPECT_EQ(here.read("console_mode.txt"), "1f1") << "the console's mode is not the caller's again";
  }
}

// Rows whose third decimal depends on the last bit of the exponential: the Windows program
// prints what the Linux program prints, the correctly rounded values.
TEST_F(Windows, RowsThatTurnOnTheLastBitOfTheExponential) {
  struct Case {
    const char* answers;
    const char* row;
  } cases[] = {
      {"1 1 1\r\n1\r\n18.0000191 1983351399\r\n", "     1.000  9786.708\r\n"},  // exactly 9786.708499999...
      {"1 1 1\r\n1\r\n18.0000305 2014334737\r\n", "     1.000  9939.492\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Folder here;
    Launch how;
    how.chunks = {{c.answers}};
    const Outcome o = run_program(here, stubs, how);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(here.read("QUELT.OUT"), HEADER + c.row);
  }
}

// The exponential of the program's platform against the Linux library's (this system's), on
// 2 000 000 single-precision values from 18 on, up to 21.81: where the x87 unit ran the
// library at the program's double precision, 8.7 % of them differed in their last bit.
TEST_F(Windows, TheExponentialAgreesWithTheLinuxLibrarys) {
  constexpr long COUNT = 2000000;
  Folder here;
  Launch how;
  how.input = Input::null;
  how.arguments = {"exponentials.bin", std::to_string(COUNT)};
  const Outcome o = run(tools() / "exponentials.exe", here, how);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string bytes = here.read("exponentials.bin");
  ASSERT_EQ(bytes.size(), COUNT * sizeof(double));
  long same = 0;
  float x = 18.0f;
  for (long i = 0; i < COUNT; ++i, x = std::nextafter(x, 100.0f)) {
    double windows = 0.0;
    std::memcpy(&windows, bytes.data() + i * sizeof(double), sizeof windows);
    if (windows == std::exp(static_cast<double>(x))) ++same;
  }
  const double share = 100.0 * static_cast<double>(same) / COUNT;
  std::printf("the Linux library's exponential on %ld of %ld values (%.3f %%)\n", same, COUNT, share);
  EXPECT_GT(share, 99.8);
}

// The program's platform tells its own constants (a template given there is known by its place
// from then on) from memory that can be written, and from a library's image, which could be
// unloaded.
TEST_F(Windows, TheProgramsConstantsAreToldFromOtherMemory) {
  Folder here;
  Launch how;
  how.input = Input::null;
  const Outcome o = run(tools() / "constants.exe", here, how);
  ASSERT_EQ(o.status, 0) << o.err;
  // A constant, a literal; a writable array, the stack, the heap, past the end of memory, a library.
  EXPECT_EQ(o.out, "1100000");
}

// Another Windows program holds one of the files open (the holder): when its sharing leaves the
// program no open with write access, the open reports the file in use, before anything is cut;
// when it shares writing, the run goes on and writes both files whole.
TEST_F(Windows, AFileHeldByAnotherProgram) {
  struct Holder {
    const char* access;
    const char* share;
    bool refused;
  } holders[] = {
      {"r", "none", true},
      {"r", "r", true},  // a read-only open would fail at the first record
      {"r", "w", false},
      {"r", "rw", false},
      {"rw", "rw", true},  // it writes: the program's own open shares reading only
  };
  for (const char* name : {"QUELT.OUT", "quelt.gnp"}) {
    for (const Holder& h : holders) {
      SCOPED_TRACE(std::string(name) + " held for " + h.access + ", shared for " + h.share);
      Folder here;
      here.write("QUELT.OUT", "old table\r\n");
      here.write("quelt.gnp", "old script\r\n");
      Outcome o;
      const Beside held = beside(here, "holder.exe", {name, h.access, h.share}, name, ".held", [&] {
        Launch how;
        how.input = Input::file;
        how.chunks = {{EXAMPLE}};
        o = run_program(here, stubs, how);
      });
      ASSERT_TRUE(held.under_way) << "the holder never held the file: " << held.tool.err;
      EXPECT_EQ(held.tool.status, 0) << held.tool.err;
      if (h.refused) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, in_use(name));
        EXPECT_EQ(o.out, DIALOGUE + "\r\n");
        EXPECT_EQ(here.read("QUELT.OUT"), "old table\r\n");
        EXPECT_EQ(here.read("quelt.gnp"), "old script\r\n");
        EXPECT_FALSE(here.has("plotter.log"));
      } else {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(here.read("QUELT.OUT"), HEADER + EXAMPLE_ROWS);
        EXPECT_EQ(here.read("quelt.gnp"), PLOT_LINE + EXAMPLE_ROWS + " e\r\n");
      }
    }
  }
}

// Another Windows program maps one of the files into memory for reading and closes its handle
// to it, so that only the view holds the file: the open succeeds, and Windows refuses the cut
// of the old file at its first record. The report names the file; a mapped QUELT.OUT keeps its
// old bytes and quelt.gnp is not touched yet, while a mapped quelt.gnp keeps its old bytes and
// QUELT.OUT, cut at the header before, holds only the header.
TEST_F(Windows, AFileMappedByAnotherProgram) {
  struct Case {
    const char* name;
    std::string table;
    std::string script;
  } cases[] = {
      {"QUELT.OUT", "old table\r\n", "old script\r\n"},
      {"quelt.gnp", HEADER, "old script\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder here;
    here.write("QUELT.OUT", "old table\r\n");
    here.write("quelt.gnp", "old script\r\n");
    Outcome o;
    const Beside held = beside(here, "holder.exe", {c.name, "map", "rw"}, c.name, ".held", [&] {
      Launch how;
      how.chunks = {{EXAMPLE}};
      o = run_program(here, stubs, how);
    });
    ASSERT_TRUE(held.under_way) << "the holder never mapped the file: " << held.tool.err;
    EXPECT_EQ(held.tool.status, 0) << held.tool.err;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, report("F6423: WRITE(" + std::string(c.name) + ")", "fall\xF3 la escritura"));
    EXPECT_EQ(o.out, DIALOGUE + "\r\n");
    EXPECT_EQ(here.read("QUELT.OUT"), c.table);
    EXPECT_EQ(here.read("quelt.gnp"), c.script);
    EXPECT_FALSE(here.has("plotter.log"));
  }
}

// Another program creates and deletes QUELT.OUT in a loop: a file created or deleted between
// the program's existence test and its open is opened as the old file or created as the new
// one it has become, so no run fails for it with a missing path. An open that meets the other
// program's delete under way is refused with F6414 (that program holds the file then, or the
// file is being deleted), and one that finds the file come and go at each of its turns gives
// up with a report that says so; every other run writes both files whole. Without the retry of
// a file deleted meanwhile about one run in twenty-five failed with F6416, path not found.
TEST_F(Windows, AFileThatComesAndGoesAsItIsOpened) {
  Folder here;
  std::vector<Outcome> runs;
  const Beside churner = beside(here, "churner.exe", {"QUELT.OUT"}, "QUELT.OUT", ".churning", [&] {
    for (int i = 0; i < 25; ++i) {
      fs::remove(here / "quelt.gnp");
      Launch how;
      how.chunks = {{EXAMPLE}};
      runs.push_back(run_program(here, stubs, how));
      if (runs.back().status == 0) {
        EXPECT_EQ(here.read("quelt.gnp"), PLOT_LINE + EXAMPLE_ROWS + PLOT_END);
      }
    }
  });
  ASSERT_TRUE(churner.under_way) << "the churner never got under way: " << churner.tool.err;
  EXPECT_EQ(churner.tool.status, 0) << churner.tool.err;
  const std::string refused = "\r\nrun-time error F6414: OPEN(QUELT.OUT)\r\n- ";
  const std::string given_up = report("F6416: OPEN(QUELT.OUT)", came_and_went("QUELT.OUT"));
  for (const Outcome& o : runs) {
    if (o.status == 0) {
      EXPECT_EQ(o.err, "");
      continue;
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.rfind(refused, 0) == 0 || o.err == given_up) << o.err;
  }
}

// Without a usable COMSPEC the interpreter is the system's: a cmd.exe planted in the current
// folder or in a folder on PATH is never started, nor a program planted in the current folder
// under the name a COMSPEC that is not a full path gives. The system's interpreter takes the
// program's environment from an interpreter that sets COMSPEC first.
TEST_F(Windows, APlantedInterpreterIsNeverStarted) {
  struct Case {
    std::string set;
    const char* planted;
    bool on_path;
  } cases[] = {
      {"set COMSPEC=", "cmd.exe", false},
      {"set COMSPEC=", "cmd.exe", true},
      {"set COMSPEC=C:\\nowhere\\cmd.exe", "cmd.exe", false},
      {"set COMSPEC=C:\\nowhere\\cmd.exe", "cmd.exe", true},
      {"set COMSPEC=cmd.exe", "cmd.exe", false},
      {"set COMSPEC=cmd", "cmd.exe", false},
      {"set COMSPEC=.\\evil.exe", "evil.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set + ", " + c.planted + (c.on_path ? " planted on PATH" : " planted in the current folder"));
    Folder here;
    // The stand-in plotter's folder is the first on PATH.
    const fs::path planted = (c.on_path ? stubs.path() : here.path()) / c.planted;
    fs::copy_file(tools() / "planted_interpreter.exe", planted);
    Launch how;
    how.input = Input::file;
    how.chunks = {{EXAMPLE}};
    how.arguments = {"/c", c.set + "&" + windows_path(program())};
    const Outcome o = run_program(here, stubs, how, SYSTEM_CMD);
    fs::remove(planted);
    // The planted program notes its start in the folder it runs in, the program's.
    EXPECT_FALSE(here.has("PLANTED.txt")) << "the planted program ran: " << here.read("PLANTED.txt");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, DIALOGUE + "\r\n" + STOP + "\r\n");
    EXPECT_EQ(here.read("plotter.log"), "quelt.gnp|-|\r\n") << "the system's interpreter did not run the plotter";
    EXPECT_EQ(here.read("QUELT.OUT"), HEADER + EXAMPLE_ROWS);
  }
}

// A standard input the caller closed is the null device: the first read meets the end of the
// input, as it does on Linux.
TEST_F(Windows, AClosedStandardInputIsTheNullDevice) {
  Folder here;
  Launch how;
  how.closed = {0};
  const Outcome o = run_program(here, stubs, how);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, end_of_input(QUESTION_SWEEP));
  EXPECT_EQ(o.out, PROMPT_SWEEP + "\r\n");
  EXPECT_FALSE(here.has("QUELT.OUT"));
}

// The program runs as a single file: beside the system's own DLLs it imports none, so no
// run-time library of the compiler (C++, GCC, threads) has to be shipped with it.
TEST_F(Windows, TheProgramImportsOnlyTheSystemsDlls) {
  const std::set<std::string> system_dlls = {"KERNEL32.dll", "msvcrt.dll", "USER32.dll", "ADVAPI32.dll"};
  Folder here;
  Launch how;
  how.input = Input::null;
  how.arguments = {"-p", program().string()};
  how.environment = {"QUELT_RUN_PREFIX="};
  const Outcome o = run("objdump", here, how);
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> imported;
  const std::string tag = "DLL Name: ";
  for (std::size_t at = o.out.find(tag); at != std::string::npos; at = o.out.find(tag, at + 1)) {
    const std::size_t from = at + tag.size();
    imported.push_back(o.out.substr(from, o.out.find('\n', from) - from));
  }
  EXPECT_FALSE(imported.empty()) << o.out;
  for (const std::string& dll : imported) {
    EXPECT_EQ(system_dlls.count(dll), 1u) << "imports " << dll;
  }
}

// --- The figure: the launcher wgnuplot.exe beside the program, as the zip holds them ---------

// The launcher, built in a folder of its own beside the test's Windows programs' folder.
fs::path windows_launcher() { return tools().parent_path() / "launcher" / "wgnuplot.exe"; }

// The folder here that a Windows name on the Wine prefix's drive C stands for; empty when the
// name is not on drive C or the prefix is not known.
fs::path on_drive_c(const std::string& name) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || name.size() < 3 || (name.rfind("C:\\", 0) != 0 && name.rfind("c:\\", 0) != 0)) return {};
  std::string rest = name.substr(3);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return fs::path(prefix) / "drive_c" / rest;
}

// The Linux helper's lines ("wgnuplot: ...\n", UTF-8) as the launcher writes them into a pipe:
// the program's single ISO 8859-1 bytes (a character beyond them as "?"), each line ended by
// CR LF.
std::string as_written_by_the_launcher(const std::string& lines) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto c = static_cast<unsigned char>(lines[i]);
    if (c == '\n') {
      bytes += "\r\n";
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c == 0xC2 || c == 0xC3) {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(lines[++i]) & 0x3F));
    } else {
      const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      i += static_cast<std::size_t>(more);
      bytes += '?';
    }
  }
  return bytes;
}

// The titles of an SVG figure's groups, in order.
std::vector<std::string> titles_of(const std::string& svg) {
  std::vector<std::string> titles;
  for (auto at = svg.find("<title>"); at != std::string::npos; at = svg.find("<title>", at + 1)) {
    const auto end = svg.find("</title>", at);
    if (end == std::string::npos) break;
    titles.push_back(svg.substr(at + 7, end - at - 7));
  }
  return titles;
}

const std::string NO_GNUPLOT =
    "wgnuplot: falta gnuplot; para ver la curva instale gnuplot para Windows (v\xE9" "ase README.txt)\r\n";

class Figure : public Windows {
 protected:
  Folder app;   // quelt.exe and wgnuplot.exe, side by side
  Folder user;  // the user's gnuplot: the stand-in as wgnuplot.exe and gnuplot.exe

  void SetUp() override {
    Windows::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(windows_launcher())) GTEST_SKIP() << "no launcher built at " << windows_launcher();
    fs::copy_file(program(), app / "quelt.exe");
    fs::copy_file(windows_launcher(), app / "wgnuplot.exe");
    for (const char* name : {"wgnuplot.exe", "gnuplot.exe"}) fs::copy_file(tools() / "stand_in_gnuplot.exe", user / name);
  }

  // The program of `app` run in `here` on the example's answers (unless `how` gives others),
  // with `on_path` first on the user's PATH.
  Outcome quelt(const Folder& here, const Folder& on_path, Launch how = {}) {
    return quelt(here, windows_path(on_path.path()), std::move(how));
  }
  // The same with the folders `path` (Windows names, ";" between them) first on PATH.
  Outcome quelt(const Folder& here, const std::string& path, Launch how) {
    how.input = Input::file;
    if (how.chunks.empty()) how.chunks = {{EXAMPLE}};
    how.environment.insert(how.environment.begin(), "LC_ALL=C");
    how.environment.push_back("DISPLAY=");
    how.environment.push_back("WINEPATH=" + path);
    return run(app / "quelt.exe", here, how);
  }

  // The folder %NAME% gives a program of the bits under test, asked of the system's interpreter
  // run by the same loader.
  std::string system_folder(const std::string& name) {
    Folder here;
    Launch how;
    how.input = Input::null;
    how.arguments = {"/c", "echo %" + name + "%"};
    const Outcome o = run(SYSTEM_CMD, here, how);
    std::string named = o.out;
    while (!named.empty() && (named.back() == '\r' || named.back() == '\n')) named.pop_back();
    return named;
  }
};

// The program's command finds the launcher first on PATH, before any other wgnuplot on it (a
// wgnuplot of the current folder still comes first, as the interpreter looks there first). The
// launcher finds the user's gnuplot by a full path: in a folder of PATH, else in gnuplot's usual
// install folders; never a gnuplot.exe of the current folder, nor one of a folder PATH names
// relatively. It runs the user's wgnuplot.exe on the figure's script in a private folder,
// with "-" for gnuplot's prompt, and removes the folder afterwards; without a gnuplot, one line.
TEST_F(Figure, TheLauncherFindsTheUsersGnuplotByAFullPath) {
  struct Case {
    const char* what;
    const char* where;  // PATH, a variable naming an install folder, or "" for none
    bool saving;        // QUELT_PLOT=cv.png: the console gnuplot.exe beside the wgnuplot.exe
    bool current_first; // a wgnuplot of the current folder
  } cases[] = {
      {"on PATH", "PATH", false, false},
      {"on PATH, saving", "PATH", true, false},
      {"in %ProgramFiles%", "ProgramFiles", false, false},
      {"in %ProgramFiles(x86)%", "ProgramFiles(x86)", true, false},
      {"nowhere", "", false, false},
      {"a wgnuplot of the current folder", "PATH", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder here;
    Folder on_path;
    // A batch file further along PATH, which the launcher comes before; planted programs of the
    // current folder, which the launcher never runs; "." on PATH, which names the current folder.
    on_path.write("wgnuplot.cmd", "@echo %1^|%2^|>>plotter.log\r\n");
    fs::copy_file(tools() / "planted_interpreter.exe", here / "gnuplot.exe");
    fs::path installed;
    std::string path_folders = ".;" + windows_path(on_path.path());
    if (std::string(c.where) == "PATH") {
      path_folders = ".;" + windows_path(user.path()) + ";" + windows_path(on_path.path());
    } else if (*c.where != '\0') {
      installed = on_drive_c(system_folder(c.where));
      ASSERT_FALSE(installed.empty()) << c.where << " is not on the prefix's drive C";
      installed /= "gnuplot/bin";
      ASSERT_FALSE(fs::exists(installed)) << installed << " holds a gnuplot already";
      fs::create_directories(installed);
      for (const char* name : {"wgnuplot.exe", "gnuplot.exe"}) fs::copy_file(tools() / "stand_in_gnuplot.exe", installed / name);
    }
    if (c.current_first) here.write("wgnuplot.cmd", "@echo %1^|%2^|>>current.log\r\n");
    Launch how;
    if (c.saving) how.environment.push_back("QUELT_PLOT=cv.png");
    const Outcome o = quelt(here, path_folders, how);
    if (!installed.empty()) fs::remove_all(installed.parent_path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(here.read("QUELT.OUT"), HEADER + EXAMPLE_ROWS);
    EXPECT_FALSE(here.has("PLANTED.txt")) << "the planted gnuplot.exe ran: " << here.read("PLANTED.txt");
    EXPECT_FALSE(here.has("plotter.log")) << "a wgnuplot later on PATH ran before the launcher";
    if (c.current_first) {
      EXPECT_EQ(here.read("current.log"), "quelt.gnp|-|\r\n");
      EXPECT_FALSE(here.has("gnuplot.log"));
      continue;
    }
    if (*c.where == '\0') {
      EXPECT_EQ(o.err, NO_GNUPLOT);
      EXPECT_FALSE(here.has("gnuplot.log"));
      continue;
    }
    const std::string log = here.has("gnuplot.log") ? here.read("gnuplot.log") : "";
    if (c.saving) {
      EXPECT_EQ(o.err, "wgnuplot: figura guardada en cv.png\r\n");
      EXPECT_TRUE(std::regex_match(log, std::regex(R"(gnuplot\.exe\|\.\\\.wgnuplot-[0-9a-f]{8}/figure\.gp\|\r\n)"))) << log;
      EXPECT_TRUE(here.has("cv.png"));
    } else {
      EXPECT_EQ(o.err, "");
      std::smatch found;
      ASSERT_TRUE(std::regex_match(log, found, std::regex(R"(wgnuplot\.exe\|(.*\\wgnuplot-[0-9a-f]{8})\\figure\.gp\|-\|\r\n)")))
          << log;
      const fs::path work = on_drive_c(found[1]);
      EXPECT_FALSE(work.empty()) << found[1];
      EXPECT_FALSE(fs::exists(work)) << "the private folder stayed: " << work;
    }
    EXPECT_EQ(here.read("seen/figure.gp").rfind("set encoding utf8\n", 0), 0u);
    // Nothing of the private folder beside a saved figure stays.
    for (const auto& entry : fs::directory_iterator(here.path())) {
      EXPECT_NE(entry.path().filename().string().rfind(".wgnuplot-", 0), 0u) << entry.path();
    }
  }
}

// The figure's script the launcher gives gnuplot is the Linux helper's for the same inputs (the
// same answers, title, measurements, unit and models fitted), but for the line that tells
// gnuplot the text is UTF-8 and the private folder's name; its lines (the fit) are the helper's,
// in the program's bytes. Drawn by this system's gnuplot, the script gives the legend naming the
// solid, the Dulong-Petit line, the measured points and the fitted curve; with both models, each
// model's curve and the panel of their residuals under the plot.
TEST_F(Figure, TheScriptIsTheLinuxHelpersAndDrawsTheWholeFigure) {
  const struct {
    const char* fit;                    // --fit, or none
    std::vector<std::string> told;      // starts of the launcher's lines
    std::vector<std::string> titles;    // starts of titles in the figure beside the legend's first two
    bool residuals;                     // the residual panel is drawn
  } cases[] = {
      {nullptr, {"wgnuplot: ajuste a 6 medidas: ?_E = "}, {"ajuste: \xCE\xB8" "E = "}, false},
      {"both",
       {"wgnuplot: ajuste de Einstein a 6 medidas: ?_E = ", "wgnuplot: ajuste de Debye a 6 medidas: ?_D = "},
       {"Einstein: \xCE\xB8" "E = ", "Debye: \xCE\xB8" "D = "},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fit != nullptr ? c.fit : "the default fit");
    Folder here;
    here.write("m.dat", "# T (K), Cv (J/(mol K))\n50 2.3\n100 12.4\n150 18.0\n200 20.7\n250 22.0\n300 22.7\n");
    Launch how;
    how.arguments = {"--data", "m.dat", "--data-unit", "J"};
    if (c.fit != nullptr) how.arguments.insert(how.arguments.end(), {"--fit", c.fit});
    how.environment = {"QUELT_TITLE=Cobre"};
    const Outcome o = quelt(here, user, how);
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_TRUE(here.has("seen/figure.gp")) << o.err;
    std::string windows_script = here.read("seen/figure.gp");
    const std::string variables = here.read("seen/variables.txt");
    EXPECT_NE(variables.find("QUELT_DATA=" + windows_path(here / "m.dat") + "\n"), std::string::npos) << variables;
    EXPECT_NE(variables.find("QUELT_DATA_UNIT=J\n"), std::string::npos) << variables;
    EXPECT_EQ(variables.find("QUELT_FIT=both\n") != std::string::npos, c.fit != nullptr) << variables;

    // The Linux helper on the same inputs, the Windows names of the file given as this system's.
    Folder linux_input;
    Launch helper;
    helper.input = Input::null;
    helper.environment = {"QUELT_RUN_PREFIX=", "QUELT_DATA=" + (here / "m.dat").string(), "QUELT_PLOT_SIZE=",
                          "QUELT_FIT="};
    std::size_t from = 0;
    for (std::size_t end = variables.find('\n'); end != std::string::npos; from = end + 1, end = variables.find('\n', from)) {
      const std::string pair = variables.substr(from, end - from);
      if (pair.rfind("QUELT_DATA=", 0) != 0) helper.environment.push_back(pair);
    }
    helper.arguments = {"draw", "--window", "", "--into", linux_input.path().string(), "--", "quelt.gnp"};
    const Outcome linux_helper = run(launcher().parent_path() / "quelt-figure", here, helper);
    ASSERT_EQ(linux_helper.status, 0) << linux_helper.err;
    EXPECT_EQ(o.err, as_written_by_the_launcher(linux_helper.out));
    for (const std::string& line : c.told) EXPECT_NE(o.err.find(line), std::string::npos) << o.err;

    const std::string encoding = "set encoding utf8\n";
    ASSERT_EQ(windows_script.rfind(encoding, 0), 0u);
    windows_script.erase(0, encoding.size());
    const std::regex private_folder(R"('[^']*\\wgnuplot-[0-9a-f]{8}/points\.gp')");
    const std::string linux_script = linux_input.read("figure.gp");
    EXPECT_EQ(std::regex_replace(windows_script, private_folder, "'" + linux_input.path().string() + "/points.gp'"),
              linux_script);
    EXPECT_EQ(here.read("seen/points.gp"), linux_input.read("points.gp"));

    // Drawn here to an SVG figure, from the Windows script and its points.
    Folder drawn;
    drawn.write("points.gp", here.read("seen/points.gp"));
    drawn.write("figure.gp", "set terminal svg; set output 'cv.svg'\n" +
                                 std::regex_replace(encoding + windows_script, private_folder, "'points.gp'") +
                                 "set output\n");
    Launch gnuplot;
    gnuplot.input = Input::null;
    gnuplot.arguments = {"figure.gp"};
    gnuplot.environment = {"QUELT_RUN_PREFIX="};
    const Outcome g = run("gnuplot", drawn, gnuplot);
    ASSERT_EQ(g.status, 0) << g.err;
    const std::string svg = drawn.read("cv.svg");
    const std::vector<std::string> titles = titles_of(svg);
    const auto has = [&titles](const std::string& start) {
      return std::any_of(titles.begin(), titles.end(), [&start](const std::string& t) { return t.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("\xCE\xB8" "E = 300 K, g = 3")) << svg.substr(0, 2000);
    EXPECT_TRUE(has("Dulong\xE2\x80\x93Petit: \xCE\xA3g = 3"));
    EXPECT_TRUE(has("medidas (6)"));
    for (const std::string& title : c.titles) EXPECT_TRUE(has(title)) << title;
    EXPECT_NE(svg.find(">Cobre<"), std::string::npos);
    EXPECT_EQ(svg.find(">residuo</tspan>") != std::string::npos, c.residuals);
  }
}

// Saving: the figure the console gnuplot wrote whole takes the name's place in one step; one it
// cut short leaves the file of that name as it was; a name of a folder or of another kind is
// refused before anything is drawn. Each outcome in one line.
TEST_F(Figure, TheSavedFigureIsPutOnItsNameOnlyWhenWhole) {
  const std::string old = "old figure";
  const std::string kept = "no se guarda, y lo que hubiera con ese nombre queda como estaba";
  struct Case {
    const char* name;
    const char* drawn;  // what the stand-in writes: whole, half
    bool folder;        // the name is a folder's
    int runs;           // how many times gnuplot ran
    std::string err;
    std::string prefix;  // what the file of that name begins with afterwards
  } cases[] = {
      {"cv.png", "whole", false, 1, "wgnuplot: figura guardada en cv.png\r\n", "\x89PNG"},
      {"cv.svg", "whole", false, 1, "wgnuplot: figura guardada en cv.svg\r\n", "<svg>"},
      {"CV.PDF", "whole", false, 1, "wgnuplot: figura guardada en CV.PDF\r\n", "%PDF"},
      {"cv.png", "half", false, 1,
       "wgnuplot: no se pudo escribir la figura entera en cv.png (\xBF" "disco lleno?)\r\nwgnuplot: " + kept + "\r\n", old},
      {"cv.png", "none", false, 1,
       "wgnuplot: no se pudo escribir la figura entera en cv.png (\xBF" "disco lleno?)\r\nwgnuplot: " + kept + "\r\n", old},
      {"cv.png", "whole", true, 0, "wgnuplot: QUELT_PLOT=cv.png es una carpeta: no se guarda la figura\r\n", ""},
      {"cv.jpg", "whole", false, 0,
       "wgnuplot: QUELT_PLOT=cv.jpg: debe terminar en .png, .svg o .pdf; no se guarda\r\n", old},
      {"falta\\cv.png", "whole", false, 0,
       "wgnuplot: no se puede escribir en la carpeta falta: no se guarda la figura falta\\cv.png\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", drawn " + c.drawn);
    Folder here;
    std::string file = c.name;
    std::replace(file.begin(), file.end(), '\\', '/');
    if (c.folder) {
      fs::create_directory(here / file);
    } else if (file.find('/') == std::string::npos) {
      here.write(file, old);
    }
    Launch how;
    how.environment = {"QUELT_PLOT=" + std::string(c.name), std::string("STAND_IN_FIGURE=") + c.drawn};
    const Outcome o = quelt(here, user, how);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, c.err);
    std::string log = here.has("gnuplot.log") ? here.read("gnuplot.log") : "";
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.runs) << log;
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(here / file));
    } else if (!c.prefix.empty()) {
      EXPECT_EQ(here.read(file).rfind(c.prefix, 0), 0u) << here.read(file);
    } else {
      EXPECT_FALSE(here.has(file));
    }
    for (const auto& entry : fs::directory_iterator(here.path())) {
      EXPECT_NE(entry.path().filename().string().rfind(".wgnuplot-", 0), 0u) << entry.path();
    }
  }
}

// A figure that another program (a viewer) holds open, without letting it be deleted, cannot be
// replaced: the line says so, and the older figure stays as it was, the new one removed with the
// private folder.
TEST_F(Figure, AFigureHeldOpenByAnotherProgramStays) {
  Folder here;
  here.write("cv.png", "old figure");
  Outcome o;
  const Beside held = beside(here, "holder.exe", {"cv.png", "r", "r"}, "cv.png", ".held", [&] {
    Launch how;
    how.environment = {"QUELT_PLOT=cv.png"};
    o = quelt(here, user, how);
  });
  ASSERT_TRUE(held.under_way) << "the holder never held the figure: " << held.tool.err;
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "wgnuplot: no se puede reemplazar cv.png (otro programa lo tiene abierto)\r\n"
                   "wgnuplot: no se guarda, y lo que hubiera con ese nombre queda como estaba\r\n");
  EXPECT_EQ(here.read("cv.png"), "old figure");
  for (const auto& entry : fs::directory_iterator(here.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".wgnuplot-", 0), 0u) << entry.path();
  }
}

// On a console window the launcher's lines are characters, as the program's reports are: the
// fit's θ and ± show as such (Wine's console, in a UTF-8 terminal, as UTF-8).
TEST_F(Figure, TheFitIsShownInTheConsolesCharacters) {
  Folder here;
  here.write("m.dat", "50 2.3\n100 12.4\n150 18.0\n200 20.7\n250 22.0\n300 22.7\n");
  here.write("answers.txt", EXAMPLE);
  Outcome o;
  // As above: the first line waits for Wine's console, and the run is tried once more, later,
  // when even that line was lost.
  for (auto start : {5000ms, 15000ms}) {
    Launch how;
    how.input = Input::terminal;
    how.error_on_terminal = true;
    how.terminal_columns = 200;
    how.environment = {"LC_ALL=C.UTF-8", "WINEPATH=" + windows_path(user.path())};
    how.time_limit = 90s;
    how.chunks = {{"echo READY> ready.txt\r", start},
                  {windows_path(app / "quelt.exe") + " --data m.dat --data-unit J < answers.txt & echo ENDED> ended.txt\r",
                   500ms, "ready.txt"},
                  {"exit\r", 500ms, "ended.txt"}};
    o = run(SYSTEM_CMD, here, how);
    if (here.has("ready.txt")) break;
  }
  ASSERT_TRUE(here.has("ended.txt")) << "the run did not end";
  EXPECT_NE(o.out.find("ajuste a 6 medidas: \xCE\xB8_E = 301.0 \xC2\xB1 1.8 K"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("desviaci\xC3\xB3n cuadr\xC3\xA1tica media"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace quelt::testing
