// Running a command line: the text handed to the interpreter and the result, on the in-memory
// platform; then the system's own interpreter, its wait and what the child inherits.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "recio/platform/command_path.hpp"
#include "recio/platform/command_variables.hpp"
#include "process.hpp"
#include "recio/platform/memory.hpp"
#include "recio/platform/platform.hpp"
#include "recio/statements.hpp"

namespace recio {
namespace {

namespace fs = std::filesystem;

std::int32_t run(std::string_view text) {
  return run_command(text.data(), static_cast<std::int32_t>(text.size()));
}

class CommandTest : public ::testing::Test {
 protected:
  platform::MemoryPlatform sys;
  void SetUp() override { platform::install(&sys); }
  void TearDown() override { platform::install(nullptr); }
};

TEST_F(CommandTest, TrailingBlanksAreDroppedAndNothingElse) {
  struct Case {
    std::string_view given;
    std::string_view run;
  } cases[] = {
      {"wgnuplot quelt.gnp -", "wgnuplot quelt.gnp -"},
      {"wgnuplot quelt.gnp -     ", "wgnuplot quelt.gnp -"},
      {"  leading stays", "  leading stays"},
      {"tab stays\t", "tab stays\t"},
      {"blank before tab \t ", "blank before tab \t"},
      {"     ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.given), 1) << c.given;
    EXPECT_EQ(sys.commands.back(), c.run);
  }
  EXPECT_TRUE(sys.out.empty());
  EXPECT_TRUE(sys.err.empty());
}

TEST_F(CommandTest, TextIsTakenByItsLengthNotUpToAZero) {
  const char text[] = "echo one; echo two";
  EXPECT_EQ(run_command(text, 8), 1);
  EXPECT_EQ(sys.commands.back(), "echo one");
}

TEST_F(CommandTest, ResultSaysWhetherTheInterpreterRan) {
  struct Case {
    bool starts;
    int status;
    std::int32_t result;
  } cases[] = {
      {true, 0, 1},
      {true, 1, 1},
      {true, 127, 1},  // the command itself was not found: the interpreter still ran
      {true, -1, 0},
      {false, 0, 0},
  };
  for (const Case& c : cases) {
    sys.interpreter_starts = c.starts;
    sys.interpreter_status = c.status;
    EXPECT_EQ(run("wgnuplot quelt.gnp -"), c.result) << c.starts << " " << c.status;
  }
}

std::int32_t set_variable(std::string_view name, std::string_view value) {
  return set_command_variable(name.data(), static_cast<std::int32_t>(name.size()), value.data(),
                              static_cast<std::int32_t>(value.size()));
}

// A variable given to the commands holds for every command run later, the last value given
// wins, and the bytes pass as they are, blanks, quotes and line ends included.
TEST_F(CommandTest, VariablesReachTheCommandsRunAfter) {
  std::vector<std::map<std::string, std::string>> seen;
  sys.on_command = [&](const std::string&) { seen.push_back(sys.command_variables); };
  ASSERT_EQ(run("first"), 1);
  EXPECT_EQ(set_variable("QUELT_MODES", "1320 3"), 1);
  EXPECT_EQ(set_variable("QUELT_TITLE", "a 'b'; \"c\"\nsystem(\"x\")"), 1);
  EXPECT_EQ(set_variable("EMPTY", ""), 1);
  ASSERT_EQ(run("second"), 1);
  EXPECT_EQ(set_variable("QUELT_MODES", "300 3 800 3"), 1);
  ASSERT_EQ(run("third"), 1);
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_TRUE(seen[0].empty());
  const std::map<std::string, std::string> second = {
      {"EMPTY", ""}, {"QUELT_MODES", "1320 3"}, {"QUELT_TITLE", "a 'b'; \"c\"\nsystem(\"x\")"}};
  EXPECT_EQ(seen[1], second);
  EXPECT_EQ(seen[2].at("QUELT_MODES"), "300 3 800 3");
  EXPECT_TRUE(sys.out.empty());
  EXPECT_TRUE(sys.err.empty());
}

// What an environment cannot hold is refused, and so is what the system refuses; nothing is set
// or reported then.
TEST_F(CommandTest, VariablesTheEnvironmentCannotHoldAreRefused) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view name;
    std::string_view value;
  } cases[] = {
      {"", "x"}, {"A=B", "x"}, {"=A", "x"}, {"A\0B"sv, "x"}, {"A", "x\0y"sv},
  };
  for (const Case& c : cases) EXPECT_EQ(set_variable(c.name, c.value), 0) << c.name;
  EXPECT_EQ(set_command_variable(nullptr, 1, "x", 1), 0);
  EXPECT_EQ(set_command_variable("A", 1, nullptr, 1), 0);
  EXPECT_EQ(set_command_variable("A", 1, "x", -1), 0);
  EXPECT_TRUE(sys.command_variables.empty());
  sys.variable_refused = true;
  EXPECT_EQ(set_variable("QUELT_MODES", "1320 3"), 0);
  EXPECT_TRUE(sys.command_variables.empty());
  EXPECT_TRUE(sys.err.empty());
}

// The variables over the environment a command inherits: each in place of every entry of its
// name, never of a name it merely begins.
TEST(CommandEnvironment, VariablesReplaceTheInheritedOnes) {
  std::vector<std::string> environment = {"QUELT_MODES=old", "HOME=/h", "QUELT_MODES=older", "QUELT_MODESX=1",
                                          "QUELT_TITLE"};
  platform::put_variables(environment, {{"QUELT_MODES", "1320 3"}, {"QUELT_TITLE", ""}});
  const std::vector<std::string> expected = {"HOME=/h", "QUELT_MODESX=1", "QUELT_TITLE", "QUELT_MODES=1320 3",
                                             "QUELT_TITLE="};
  EXPECT_EQ(environment, expected);
}

// The command's environment: the program's own, with the program's helper folder at the end of
// PATH, where a program of the same name earlier on PATH still wins.
TEST(CommandEnvironment, TheProgramsFolderEndsPath) {
  struct Case {
    std::vector<const char*> given;
    std::string folder;
    std::vector<std::string> result;
  } cases[] = {
      {{"HOME=/h", "PATH=/usr/bin:/bin", "X=1"}, "/opt/q/bin", {"HOME=/h", "PATH=/usr/bin:/bin:/opt/q/bin", "X=1"}},
      // Not set: the system's standard search first.
      {{"HOME=/h"}, "/opt/q/bin", {"HOME=/h", "PATH=/bin:/usr/bin:/opt/q/bin"}},
      // Empty: it named the current folder alone, and still does, first.
      {{"PATH="}, "/opt/q/bin", {"PATH=:/opt/q/bin"}},
      {{"PATHS=/x", "MYPATH=/y"}, "/q", {"PATHS=/x", "MYPATH=/y", "PATH=/bin:/usr/bin:/q"}},
      // A folder PATH cannot name, or none known: the environment as it is.
      {{"PATH=/bin"}, "/odd:name", {"PATH=/bin"}},
      {{"PATH=/bin"}, "", {"PATH=/bin"}},
      {{}, "", {}},
  };
  for (Case& c : cases) {
    c.given.push_back(nullptr);
    EXPECT_EQ(platform::command_environment(c.given.data(), c.folder, "/bin:/usr/bin"), c.result) << c.folder;
  }
}

// The helper folder seen from the program's folder: each step of the relative path in turn, a
// ".." taking a name off (never above the root).
TEST(CommandEnvironment, TheHelperFolderIsFoundFromTheProgramsFolder) {
  struct Case {
    std::string folder, relative, result;
  } cases[] = {
      {"/usr/bin", "../libexec/quelt", "/usr/libexec/quelt"},
      {"/opt/quelt/bin", "../lib/quelt", "/opt/quelt/lib/quelt"},
      {"/usr/bin/", "../libexec/quelt/", "/usr/libexec/quelt"},
      {"/home/ana/quelt/build-run/bin", "./../libexec//quelt", "/home/ana/quelt/build-run/libexec/quelt"},
      {"/bin", "../../libexec/quelt", "/libexec/quelt"},
      {"/", "../libexec/quelt", "/libexec/quelt"},
      {"/usr/bin", "", "/usr/bin"},
      {"/usr/bin", "helpers", "/usr/bin/helpers"},
      // The system did not say where the program is, or said it oddly: no folder.
      {"", "../libexec/quelt", ""},
      {"bin", "../libexec/quelt", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::helper_folder(c.folder, c.relative), c.result) << c.folder << " " << c.relative;
  }
}

// The system's own interpreter, in a temporary folder that is also the child's folder.
class ShellTest : public ::testing::Test {
 protected:
  quelt::testing::Folder folder;
  fs::path previous;

  void SetUp() override {
    platform::install(nullptr);
    previous = fs::current_path();
    fs::current_path(folder.path());
  }
  void TearDown() override { fs::current_path(previous); }

  std::string contents(const char* name) const { return folder.read(name); }
};

TEST_F(ShellTest, ReturnsOnlyAfterTheInterpreterHasEnded) {
  EXPECT_EQ(run("echo first > f; sleep 0.3; echo last >> f   "), 1);
  EXPECT_EQ(contents("f"), "first\nlast\n");
}

TEST_F(ShellTest, TextRunsAsItStandsWithFolderAndEnvironment) {
  ASSERT_EQ(setenv("QUELT_PROBE", "inherited", 1), 0);
  EXPECT_EQ(run("printf '%s|%s|%s\\n' \"$(pwd)\" \"$QUELT_PROBE\" 'a  b' > f"), 1);
  unsetenv("QUELT_PROBE");
  EXPECT_EQ(contents("f"), fs::canonical(folder.path()).string() + "|inherited|a  b\n");
}

TEST_F(ShellTest, VariablesGivenReachTheInterpreter) {
  ASSERT_EQ(setenv("QUELT_GIVEN", "inherited", 1), 0);
  ASSERT_EQ(set_variable("QUELT_GIVEN", "given 'x'\n$(y)"), 1);
  EXPECT_EQ(run("printf '%s|' \"$QUELT_GIVEN\" > f"), 1);
  const char* own = getenv("QUELT_GIVEN");
  const std::string kept = own == nullptr ? "" : own;
  unsetenv("QUELT_GIVEN");
  EXPECT_EQ(contents("f"), "given 'x'\n$(y)|");
  // The program's own environment is left as it was.
  EXPECT_EQ(kept, "inherited");
}

TEST_F(ShellTest, FailingOrMissingCommandStillGivesOne) {
  EXPECT_EQ(run("exit 3"), 1);
  EXPECT_EQ(run("no-such-command-for-quelt 2>/dev/null"), 1);
  EXPECT_EQ(run("kill -s TERM $$"), 1);
}

TEST_F(ShellTest, ChildSharesStandardOutput) {
  fflush(stdout);
  const int saved = dup(1);
  const int file = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, 1);
  close(file);
  const std::int32_t result = run("echo shared");
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(contents("out"), "shared\n");
}

// The program ignores a write to a closed pipe for itself; its command gets back what the
// program was started with: the default action (a plotter writing into a closed pipe ends), or
// the caller's own setting when the caller ignored it, as it gets every other setting unchanged.
TEST_F(ShellTest, ChildStartsWithTheSignalSettingsTheProgramStartedWith) {
  struct Case {
    int signal_number;
    bool caller_ignores;
    bool survives;
  } cases[] = {
      {SIGPIPE, false, false},
      {SIGPIPE, true, true},
      {SIGHUP, true, true},
      {SIGHUP, false, false},
  };
  for (const Case& c : cases) {
    struct sigaction setting {};
    setting.sa_handler = c.caller_ignores ? SIG_IGN : SIG_DFL;
    struct sigaction before {};
    sigaction(c.signal_number, &setting, &before);
    struct sigaction pipe_before {};
    sigaction(SIGPIPE, nullptr, &pipe_before);
    platform::native().start();  // takes note of the settings, then ignores SIGPIPE itself
    fs::remove(folder / "f");
    const std::string command =
        "kill -s " + std::string(c.signal_number == SIGPIPE ? "PIPE" : "HUP") + " $$; echo survived > f";
    const std::int32_t result = run(command);
    sigaction(SIGPIPE, &pipe_before, nullptr);
    sigaction(c.signal_number, &before, nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(fs::exists(folder / "f"), c.survives) << c.signal_number << " ignored " << c.caller_ignores;
  }
}

// A parent may start the program with the end of a child ignored, so that ended children are
// never kept for a wait; the command has still run and ended.
TEST_F(ShellTest, RunsWhenTheEndOfAChildIsIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGCHLD, &ignore, &before);
  const std::int32_t result = run("echo done > f");
  sigaction(SIGCHLD, &before, nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(contents("f"), "done\n");
}

// Signals arriving while the program waits interrupt the wait, which goes on.
TEST_F(ShellTest, WaitSurvivesInterruptions) {
  struct sigaction tick {};
  tick.sa_handler = [](int) {};
  sigemptyset(&tick.sa_mask);
  tick.sa_flags = 0;  // no automatic restart: the wait sees every interruption
  struct sigaction before {};
  sigaction(SIGALRM, &tick, &before);
  itimerval every{{0, 10000}, {0, 10000}};
  setitimer(ITIMER_REAL, &every, nullptr);
  const std::int32_t result = run("sleep 0.3; echo done > f");
  itimerval stop{};
  setitimer(ITIMER_REAL, &stop, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(contents("f"), "done\n");
}

}  // namespace
}  // namespace recio
