// The plotter launcher wgnuplot, run as the program's command runs it ("wgnuplot quelt.gnp -")
// in a folder holding a plot script: on a pseudo-terminal, with redirected input and output,
// and without gnuplot.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* SCRIPT =
    " plot '-' with lines\r\n"
    "    50.000      .269\r\n"
    "   100.000     1.489\r\n"
    "   150.000     2.172\r\n"
    "   200.000     2.496\r\n"
    " e\r\n";

// What the launcher's run left: everything written to the terminal (or to the files that stood
// for standard output and error), and how it ended.
struct Outcome {
  std::string terminal;
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

struct Conditions {
  bool stdin_terminal = true;   // else standard input is the file "input"
  bool stdout_terminal = true;  // else standard output is the file "out"
  bool stderr_terminal = true;  // else standard error is the file "err"
  std::string display;          // DISPLAY, or unset when empty
  std::string path;             // PATH, or the test's own when empty
  std::string typed;            // typed on the terminal once gnuplot prompts
};

class LauncherTest : public ::testing::Test {
 protected:
  fs::path folder;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quelt-launcher-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    write("quelt.gnp", SCRIPT);
  }
  void TearDown() override { fs::remove_all(folder); }

  void write(const char* name, std::string_view bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::string read(const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Starts the launcher on a pseudo-terminal of 30 lines by 100 columns whose output is passed
  // as it stands (no line-end translation), and collects what it writes until it ends.
  Outcome launch(const Conditions& setup) {
    Outcome outcome;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) {
      ADD_FAILURE() << "forkpty failed";
      return outcome;
    }
    if (child == 0) {
      termios modes{};
      tcgetattr(0, &modes);
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(0, TCSANOW, &modes);
      if (chdir(folder.c_str()) != 0) _exit(90);
      if (!setup.stdin_terminal) {
        const int input = ::open("input", O_RDONLY);
        if (input < 0 || dup2(input, 0) < 0) _exit(91);
      }
      if (!setup.stdout_terminal) {
        const int out = ::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0) _exit(92);
      }
      if (!setup.stderr_terminal) {
        const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0) _exit(92);
      }
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (!setup.display.empty()) setenv("DISPLAY", setup.display.c_str(), 1);
      if (!setup.path.empty()) setenv("PATH", setup.path.c_str(), 1);
      execl(QUELT_LAUNCHER, "wgnuplot", "quelt.gnp", "-", static_cast<char*>(nullptr));
      _exit(93);
    }

    // Read until the child has ended and the terminal is drained; type once gnuplot prompts.
    bool typed = setup.typed.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      pollfd ready{terminal, POLLIN, 0};
      const int n = poll(&ready, 1, 100);
      if (n > 0) {
        char chunk[4096];
        const ssize_t got = ::read(terminal, chunk, sizeof chunk);
        if (got <= 0) break;  // the child side is closed
        outcome.terminal.append(chunk, static_cast<std::size_t>(got));
      }
      if (!typed && outcome.terminal.find("gnuplot>") != std::string::npos) {
        typed = ::write(terminal, setup.typed.data(), setup.typed.size()) ==
                static_cast<ssize_t>(setup.typed.size());
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the launcher did not end; it wrote:\n" << outcome.terminal;
        kill(child, SIGKILL);
        break;
      }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (!setup.stdout_terminal) outcome.out = read("out");
    if (!setup.stderr_terminal) outcome.err = read("err");
    return outcome;
  }
};

// The widest line written, without its line end and the form feed that starts a page.
std::size_t widest_line(const std::string& text) {
  std::size_t widest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '\f') line.erase(0, 1);
    widest = std::max(widest, line.size());
  }
  return widest;
}

void expect_text_plot(const std::string& terminal) {
  // The frame, the curve and the tick labels of the script's data.
  EXPECT_NE(terminal.find("+-----"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("***"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("200"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("2.5"), std::string::npos) << terminal;
  // Sized to the terminal, one column short of it so that no line wraps.
  EXPECT_EQ(widest_line(terminal), 99u) << terminal;
}

TEST_F(LauncherTest, WithoutADisplayDrawsOnTheTerminalAndTakesTypedCommands) {
  Conditions c;
  c.typed = "print \"typed-\" . \"command\"\nquit\n";
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  expect_text_plot(run.terminal);
  EXPECT_NE(run.terminal.find("typed-command"), std::string::npos) << run.terminal;
}

TEST_F(LauncherTest, DisplayWithoutAWindowTerminalStillDrawsAsText) {
  // gnuplot-nox has no terminal for a window: the display is of no use to it.
  Conditions c;
  c.display = ":9";
  c.typed = "quit\n";
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  expect_text_plot(run.terminal);
}

TEST_F(LauncherTest, RedirectedInputIsNeverReadAsCommands) {
  write("input", "print \"left\" . \"over\"\nset output 'read-from-input'\nreplot\n");
  Conditions c;
  c.stdin_terminal = false;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  expect_text_plot(run.terminal);
  EXPECT_EQ(run.terminal.find("leftover"), std::string::npos) << run.terminal;
  EXPECT_FALSE(fs::exists(folder / "read-from-input"));
}

TEST_F(LauncherTest, RedirectedOutputGetsNothing) {
  write("input", "print \"left\" . \"over\"\n");
  Conditions c;
  c.stdin_terminal = c.stdout_terminal = c.stderr_terminal = false;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.find("leftover"), std::string::npos) << run.err;
}

// Typed commands still run, but gnuplot talks on standard error only.
TEST_F(LauncherTest, RedirectedOutputWithTypedCommandsKeepsThemOffIt) {
  Conditions c;
  c.stdout_terminal = false;
  c.typed = "print \"typed-\" . \"command\"\nset terminal dumb\nreplot\nquit\n";
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.terminal.find("typed-command"), std::string::npos) << run.terminal;
}

TEST_F(LauncherTest, WithoutGnuplotSaysSoInOneLineAndEnds127) {
  fs::create_directory(folder / "empty");
  write("input", "");
  Conditions c;
  c.stdin_terminal = c.stdout_terminal = c.stderr_terminal = false;
  c.path = (folder / "empty").string();
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 127);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find("gnuplot"), std::string::npos);
  EXPECT_NE(run.err.find("install"), std::string::npos);
}

}  // namespace
