// The plotter launcher wgnuplot, run as the program's command runs it ("wgnuplot quelt.gnp -")
// in a folder holding a plot script: on a pseudo-terminal, with redirected input and output,
// without gnuplot, saving the figure to a file, and with a window on a real X server.
//
// Every case runs with the gnuplot installed on this machine and again with the windowed one
// that QUELT_WINDOWED_GNUPLOT names (a folder holding its `gnuplot`; see
// scripts/windowed-gnuplot.sh); the cases with a window need that one and Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* SCRIPT =
    " plot '-' with lines\n"
    "    50.000      .269\n"
    "   100.000     1.489\n"
    "   150.000     2.172\n"
    "   200.000     2.496\n"
    " e\n";

// The launcher's own lines.
constexpr const char* TEXT_HINT = "Para terminar escriba quit o pulse Ctrl+D";
constexpr const char* WINDOW_HINT = "wgnuplot: Cierre la ventana para terminar";
constexpr const char* NO_DISPLAY = "wgnuplot: no se puede abrir la pantalla";

// A display number no X server serves.
std::string dead_display() {
  for (int number = 977;; ++number) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return ":" + std::to_string(number);
  }
}

// What the launcher's run left: everything written to the terminal (or to the files that stood
// for standard output and error), and how it ended.
struct Outcome {
  std::string terminal;
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// Whether the program on the terminal edits its lines itself: the terminal's canonical mode,
// read through its controlling side, is off.
bool line_editing(int terminal) {
  termios mode{};
  return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

struct Conditions {
  bool stdin_terminal = true;   // else standard input is the file "input"
  bool stdout_terminal = true;  // else standard output is the file "out"
  bool stderr_terminal = true;  // else standard error is the file "err"
  std::string display;          // DISPLAY, or unset when empty
  std::string path;             // PATH, or the test's own when empty
  std::vector<std::string> environment;  // NAME=value pairs added
  std::string typed;            // typed on the terminal once gnuplot prompts
  // Typed only once gnuplot's line editing has taken the terminal (canonical mode off), and
  // again every half second until the launcher ends: a Ctrl+D typed while the terminal still
  // edits lines itself would reach the line editor as a stray character, as it would for a user.
  bool retype = false;
  unsigned short rows = 30;     // the size of the pseudo-terminal
  unsigned short columns = 100;
  // Called about every 100 ms while the launcher runs, with what the terminal has shown so far;
  // it returns false once it has nothing more to do.
  std::function<bool(const std::string& terminal)> while_running;
  // The launcher and what it leaves running ignore the hangup of the terminal when the launcher
  // (here the terminal's session leader) ends, as they do under a shell that stays.
  bool ignore_hangup = false;
};

// The windowed gnuplot's folder, or nothing when this run has none.
std::string windowed_gnuplot() {
  const char* folder = std::getenv("QUELT_WINDOWED_GNUPLOT");
  return folder != nullptr ? folder : "";
}

// Runs the launcher on a pseudo-terminal in a fresh folder holding the plot script.
class Launching : public ::testing::Test {
 protected:
  fs::path folder;
  std::string gnuplot_folder;  // put first on PATH; the machine's gnuplot when empty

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
  std::string read(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Starts the launcher on a pseudo-terminal whose output is passed as it stands (no line-end
  // translation), and collects what it writes until it ends.
  Outcome launch(const Conditions& setup) {
    Outcome outcome;
    winsize size{};
    size.ws_row = setup.rows;
    size.ws_col = setup.columns;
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
      unsetenv("GNUTERM");
      unsetenv("QUELT_PLOT");
      unsetenv("QUELT_PLOT_SIZE");
      if (!setup.display.empty()) setenv("DISPLAY", setup.display.c_str(), 1);
      if (!setup.path.empty()) {
        setenv("PATH", setup.path.c_str(), 1);
      } else if (!gnuplot_folder.empty()) {
        setenv("PATH", (gnuplot_folder + ":" + std::getenv("PATH")).c_str(), 1);
      }
      for (const std::string& pair : setup.environment) {
        const auto eq = pair.find('=');
        setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
      }
      if (setup.ignore_hangup) signal(SIGHUP, SIG_IGN);
      execl(QUELT_LAUNCHER, "wgnuplot", "quelt.gnp", "-", static_cast<char*>(nullptr));
      _exit(93);
    }

    // Read until the child has ended and the terminal is drained (a window left open by it may
    // keep the terminal open longer); type once gnuplot prompts.
    bool typed = setup.typed.empty();
    bool watching = static_cast<bool>(setup.while_running);
    bool ended = false;
    int polls_since_typed = 0;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      pollfd ready{terminal, POLLIN, 0};
      const int n = poll(&ready, 1, 100);
      if (n > 0) {
        char chunk[4096];
        const ssize_t got = ::read(terminal, chunk, sizeof chunk);
        if (got <= 0) break;  // the child side is closed
        outcome.terminal.append(chunk, static_cast<std::size_t>(got));
      } else if (ended) {
        break;
      }
      if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
      if ((!typed || (setup.retype && !ended && ++polls_since_typed % 5 == 0)) &&
          outcome.terminal.find("gnuplot>") != std::string::npos &&
          (!setup.retype || line_editing(terminal))) {
        typed = ::write(terminal, setup.typed.data(), setup.typed.size()) ==
                static_cast<ssize_t>(setup.typed.size());
      }
      if (watching) watching = setup.while_running(outcome.terminal);
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the launcher did not end; it wrote:\n" << outcome.terminal;
        kill(child, SIGKILL);
        break;
      }
    }
    if (!ended) waitpid(child, &status, 0);
    close(terminal);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (!setup.stdout_terminal) outcome.out = read("out");
    if (!setup.stderr_terminal) outcome.err = read("err");
    return outcome;
  }
};

// The same cases with either gnuplot: "installed" (the machine's) and "windowed".
class LauncherTest : public Launching, public ::testing::WithParamInterface<std::string> {
 protected:
  bool windowed() const { return GetParam() == "windowed"; }
  void SetUp() override {
    if (windowed()) {
      gnuplot_folder = windowed_gnuplot();
      if (gnuplot_folder.empty()) GTEST_SKIP() << "QUELT_WINDOWED_GNUPLOT names no windowed gnuplot";
    }
    Launching::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Gnuplot, LauncherTest, ::testing::Values("installed", "windowed"),
                         [](const ::testing::TestParamInfo<std::string>& which) { return which.param; });

// The lines written, without their line ends and the form feed that starts a page.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '\f') line.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

std::size_t widest_line(const std::string& text) {
  std::size_t widest = 0;
  for (const std::string& line : lines_of(text)) widest = std::max(widest, line.size());
  return widest;
}

// The text plot of a terminal of `rows` by `columns`: the frame, the curve, the tick labels of
// the script's data and the axis labels, one column short of the terminal so that no line
// wraps, and four lines short of it, so that the hint, gnuplot's prompt, the program's final
// message and the shell's prompt still leave its top line in sight.
void expect_text_plot(const std::string& terminal, std::size_t rows = 30, std::size_t columns = 100) {
  EXPECT_NE(terminal.find("+-----"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("***"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("200"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("2.5"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("T (K)"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("Cv/R"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("C_v"), std::string::npos) << terminal;
  EXPECT_EQ(widest_line(terminal), columns - 1) << terminal;
  // The page runs from its form feed to the last line before the next thing written.
  const auto page = terminal.find('\f');
  ASSERT_NE(page, std::string::npos) << terminal;
  auto end = terminal.find(TEXT_HINT, page);
  if (end == std::string::npos) end = terminal.size();
  EXPECT_EQ(lines_of(terminal.substr(page, end - page)).size(), rows - 4) << terminal;
}

TEST_P(LauncherTest, WithoutADisplayDrawsOnTheTerminalThenHintsAndTakesTypedCommands) {
  Conditions c;
  c.typed = "print \"typed-\" . \"command\"\nquit\n";
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  expect_text_plot(run.terminal);
  // The hint stands on the line under the plot, before gnuplot's prompt.
  const auto hint = run.terminal.find(TEXT_HINT);
  ASSERT_NE(hint, std::string::npos) << run.terminal;
  EXPECT_LT(hint, run.terminal.find("gnuplot>"));
  EXPECT_NE(run.terminal.find("typed-command"), std::string::npos) << run.terminal;
}

// Ctrl+D at gnuplot's prompt ends it as quit does.
TEST_P(LauncherTest, EndOfInputAtThePromptEndsIt) {
  Conditions c;
  c.typed = "\x04";
  c.retype = true;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.terminal.find(TEXT_HINT), std::string::npos) << run.terminal;
}

TEST_P(LauncherTest, ADisplayThatCannotOpenAWindowStillDrawsAsText) {
  // gnuplot-nox has no window terminal: the display is of no use to it. The windowed gnuplot
  // finds no X server there: it says so in one line and falls back.
  Conditions c;
  c.display = dead_display();
  c.typed = "quit\n";
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  expect_text_plot(run.terminal);
  EXPECT_EQ(run.terminal.find("GTK"), std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.find(NO_DISPLAY) != std::string::npos, windowed()) << run.terminal;
}

TEST_P(LauncherTest, ADisplayThatCannotOpenWithOutputRedirectedDrawsNothing) {
  write("input", "");
  Conditions c;
  c.stdin_terminal = c.stdout_terminal = false;
  c.display = dead_display();
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.terminal.find(NO_DISPLAY) != std::string::npos, windowed()) << run.terminal;
}

TEST_P(LauncherTest, RedirectedInputIsNeverReadAsCommands) {
  write("input", "print \"left\" . \"over\"\nset output 'read-from-input'\nreplot\n");
  Conditions c;
  c.stdin_terminal = false;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  expect_text_plot(run.terminal);
  EXPECT_EQ(run.terminal.find("leftover"), std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.find(TEXT_HINT), std::string::npos) << run.terminal;
  EXPECT_FALSE(fs::exists(folder / "read-from-input"));
}

TEST_P(LauncherTest, RedirectedOutputGetsNothing) {
  write("input", "print \"left\" . \"over\"\n");
  Conditions c;
  c.stdin_terminal = c.stdout_terminal = c.stderr_terminal = false;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// With standard output redirected no prompt is written where nobody sees it: the launcher
// ends at once with nothing typed, and one line on the terminal says why nothing was drawn.
TEST_P(LauncherTest, RedirectedOutputWithATerminalToTypeOnNeverWaits) {
  Conditions c;
  c.stdout_terminal = false;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.terminal.find("gnuplot>"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("wgnuplot: la salida no es un terminal"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("QUELT_PLOT"), std::string::npos) << run.terminal;
}

// The plot fits terminals of every shape above the smallest; below it nothing is drawn, in
// place of an 80-column plot wrapping into garbage, and one line says so.
TEST_P(LauncherTest, TheTextPlotFitsTheTerminalOrIsLeftOut) {
  struct Case {
    unsigned short rows, columns;
    bool drawn;
  };
  for (const Case& size : {Case{16, 41, true}, Case{60, 200, true}, Case{24, 40, false}, Case{15, 100, false},
                           Case{30, 10, false}, Case{3, 100, false}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    Conditions c;
    c.rows = size.rows;
    c.columns = size.columns;
    c.stdin_terminal = false;
    write("input", "");
    const Outcome run = launch(c);
    EXPECT_EQ(run.status, 0);
    if (size.drawn) {
      expect_text_plot(run.terminal, size.rows, size.columns);
    } else {
      EXPECT_EQ(run.terminal.find("+---"), std::string::npos) << run.terminal;
      EXPECT_EQ(run.terminal, "wgnuplot: terminal de " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                                  ": la curva en texto necesita al menos 41x16 (columnas x filas); no se dibuja\n");
    }
  }
}

TEST_P(LauncherTest, WithoutGnuplotSaysSoInOneLineAndEnds127) {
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

// --- The figure saved to a file -------------------------------------------------------------

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// In any mode the figure goes to the file, nothing is drawn, no command is read (the run does
// not stop), and one line names the file.
TEST_P(LauncherTest, QueltPlotSavesTheLabelledFigureWithoutStopping) {
  struct Case {
    bool stdin_terminal, stdout_terminal;
  };
  for (const Case& mode : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(std::string("stdin ") + (mode.stdin_terminal ? "terminal" : "file") + ", stdout " +
                 (mode.stdout_terminal ? "terminal" : "file"));
    fs::remove(folder / "cv.png");
    write("input", "");
    Conditions c;
    c.stdin_terminal = mode.stdin_terminal;
    c.stdout_terminal = mode.stdout_terminal;
    c.environment = {"QUELT_PLOT=cv.png", "QUELT_PLOT_SIZE=800x500"};
    const Outcome run = launch(c);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, "wgnuplot: figura guardada en cv.png\n");
    EXPECT_EQ(run.out, "");
    const std::string png = read("cv.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), 800u);
    EXPECT_EQ(big_endian(png, 20), 500u);
  }
}

TEST_P(LauncherTest, QueltPlotPicksTheKindByTheEnding) {
  {
    Conditions c;
    c.environment = {"QUELT_PLOT=cv.svg", "QUELT_PLOT_SIZE=700,400"};
    EXPECT_EQ(launch(c).status, 0);
    const std::string svg = read("cv.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"700\" height=\"400\""), std::string::npos) << svg.substr(0, 600);
    EXPECT_NE(svg.find(">T (K)<"), std::string::npos);
    // Cv/R with the v drawn lowered as a subscript.
    EXPECT_NE(svg.find(">C</tspan>"), std::string::npos);
    EXPECT_NE(svg.find("dy=\"3.60px\">v</tspan>"), std::string::npos);
    EXPECT_NE(svg.find(">/R</tspan>"), std::string::npos);
  }
  {
    Conditions c;
    c.environment = {"QUELT_PLOT=cv.pdf"};
    EXPECT_EQ(launch(c).status, 0);
    EXPECT_EQ(read("cv.pdf").substr(0, 5), "%PDF-");
  }
  {
    Conditions c;
    c.environment = {"QUELT_PLOT=cv.jpg"};
    const Outcome run = launch(c);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.terminal,
              "wgnuplot: QUELT_PLOT=cv.jpg: el nombre debe terminar en .png, .svg o .pdf; no se guarda la figura\n");
    EXPECT_FALSE(fs::exists(folder / "cv.jpg"));
  }
}

// The name is a file name and nothing else: quotes end no gnuplot string and a leading bar
// opens no pipe to a command. A folder that cannot take it leaves an older file as it was.
TEST_P(LauncherTest, QueltPlotNamesOnlyAFile) {
  for (const std::string name : {"it's.png", "|touch piped.png", "a b';print 'x.svg"}) {
    SCOPED_TRACE(name);
    Conditions c;
    c.environment = {"QUELT_PLOT=" + name};
    const Outcome run = launch(c);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, "wgnuplot: figura guardada en " + name + "\n");
    EXPECT_GT(fs::file_size(folder / name), 100u);
  }
  EXPECT_FALSE(fs::exists(folder / "piped.png"));

  Conditions c;
  c.environment = {"QUELT_PLOT=missing/cv.png"};
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.terminal.find("no se puede escribir en la carpeta missing"), std::string::npos) << run.terminal;
}

TEST_P(LauncherTest, AGnuplotWithoutTheTerminalSaysSo) {
  // A stand-in gnuplot that lists no file terminal at all.
  fs::create_directory(folder / "bare");
  write("bare/gnuplot", "#!/bin/sh\necho unknown >&2\necho ' dumb unknown' >&2\n");
  fs::permissions(folder / "bare" / "gnuplot", fs::perms::owner_all);
  Conditions c;
  c.path = (folder / "bare").string() + ":" + std::getenv("PATH");
  c.environment = {"QUELT_PLOT=cv.pdf"};
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.terminal, "wgnuplot: este gnuplot no tiene el terminal pdfcairo: no puede escribir pdf; no se guarda la figura\n");
}

// --- A window on a real X server ------------------------------------------------------------

// A virtual X server on a display number of its own (-displayfd). X servers that start at the
// same moment can take the same number, so the tests' servers start one at a time, machine-wide
// (a lock held for the server's life), and one is used only once it answers.
class XServer {
 public:
  XServer() {
    lock_ = ::open((fs::temp_directory_path() / "quelt-launcher-xvfb.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) start();
  }
  ~XServer() {
    stop();
    if (lock_ >= 0) close(lock_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }

  // The output of an X client run on this display.
  std::string client(const std::string& command) const {
    std::string output;
    FILE* pipe = popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    pclose(pipe);
    return output;
  }

  // The id of the gnuplot window on the screen, or empty while there is none.
  std::string gnuplot_window() const {
    std::istringstream tree(client("xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);) {
      if (line.find("\"Gnuplot (window id") == std::string::npos) continue;
      const auto id = line.find("0x");
      if (id != std::string::npos) return line.substr(id, line.find(' ', id) - id);
    }
    return "";
  }

 private:
  void start() {
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never left behind by a test that is killed
      close(report[0]);
      const int null = ::open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(report[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(report[1]);
    std::string number;
    pollfd ready{report[0], POLLIN, 0};
    while (poll(&ready, 1, 10000) > 0) {
      char c = 0;
      if (::read(report[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(report[0]);
    if (number.empty()) {
      stop();
      return;
    }
    display_ = ":" + number;
    // Ours only while it runs (a server that lost the number ends) and once it answers.
    const bool answers = waitpid(pid_, nullptr, WNOHANG) == 0 &&
                         std::system(("DISPLAY=" + display_ + " xdpyinfo >/dev/null 2>&1").c_str()) == 0 &&
                         waitpid(pid_, nullptr, WNOHANG) == 0;
    if (!answers) {
      stop();
      display_.clear();
    }
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  int lock_ = -1;
  pid_t pid_ = -1;
  std::string display_;
};

class LauncherWindow : public Launching {
 protected:
  std::unique_ptr<XServer> x;
  void SetUp() override {
    gnuplot_folder = windowed_gnuplot();
    if (gnuplot_folder.empty()) GTEST_SKIP() << "QUELT_WINDOWED_GNUPLOT names no windowed gnuplot";
    x = std::make_unique<XServer>();
    ASSERT_FALSE(x->display().empty()) << "Xvfb did not start";
    Launching::SetUp();
  }

  // Watches for the window, notes that it was shown and, once gnuplot waits for it to close
  // (it says so), closes it as a user does: the key q, again every half second until it is gone.
  std::function<bool(const std::string&)> close_the_window(bool& shown) {
    auto polls = std::make_shared<int>(0);
    return [this, &shown, polls](const std::string& terminal) {
      const std::string window = x->gnuplot_window();
      if (window.empty()) return !shown;
      if (terminal.find(WINDOW_HINT) == std::string::npos) return true;
      shown = true;
      if ((*polls)++ % 5 == 0) x->client("xdotool windowfocus " + window + " key q");
      return true;
    };
  }
};

TEST_F(LauncherWindow, TheWindowAppearsAndClosingItEndsTheRun) {
  Conditions c;
  c.display = x->display();
  bool shown = false;
  c.while_running = close_the_window(shown);
  const Outcome run = launch(c);
  EXPECT_TRUE(shown);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.terminal.find(WINDOW_HINT), std::string::npos) << run.terminal;
  // Nothing drawn as text and no prompt: the window is the plot, closing it is the end.
  EXPECT_EQ(run.terminal.find("gnuplot>"), std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.find("+---"), std::string::npos) << run.terminal;
  EXPECT_EQ(x->gnuplot_window(), "");
}

// GNUTERM naming a file terminal once sent PNG bytes into the program's standard output; the
// window is drawn with a window terminal and standard output stays empty.
TEST_F(LauncherWindow, AFileTerminalInGnutermNeverWritesToStandardOutput) {
  Conditions c;
  c.display = x->display();
  c.stdout_terminal = false;
  c.environment = {"GNUTERM=pngcairo"};
  bool shown = false;
  c.while_running = close_the_window(shown);
  const Outcome run = launch(c);
  EXPECT_TRUE(shown);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.terminal.find("PNG"), std::string::npos);
}

// With input from a file nobody is there to close the window: it stays open and the launcher
// ends at once.
TEST_F(LauncherWindow, WithRedirectedInputTheWindowStaysAndTheRunGoesOn) {
  write("input", "");
  Conditions c;
  c.display = x->display();
  c.stdin_terminal = false;
  c.ignore_hangup = true;
  const Outcome run = launch(c);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal.find(WINDOW_HINT), std::string::npos) << run.terminal;
  std::string window;
  for (int tries = 0; tries < 50 && window.empty(); ++tries) {
    std::this_thread::sleep_for(100ms);
    window = x->gnuplot_window();
  }
  EXPECT_NE(window, "");
}

}  // namespace
