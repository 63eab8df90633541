#include "recio/platform/posix_command.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace recio::platform {
namespace {

constexpr int ENDING[2] = {SIGTERM, SIGHUP};

// Set by the handler; the group is known once the child is forked. Both are lock-free atomics,
// which a signal handler may touch.
std::atomic<int> caught{0};
std::atomic<pid_t> forward_to{0};

// The signal goes on to the command's group, and a stopped command is continued so that it
// can end.
void on_ending(int signal_number) {
  const int saved_errno = errno;
  caught.store(signal_number);
  const pid_t group = forward_to.load();
  if (group > 0) {
    ::kill(-group, signal_number);
    ::kill(-group, SIGCONT);
  }
  errno = saved_errno;
}

void pause_briefly() {
  const timespec step{0, 10'000'000};  // 10 ms
  ::nanosleep(&step, nullptr);
}

// How long the command's processes get to end by the signal passed on before they are killed.
constexpr int GRACE_STEPS = 100;  // of 10 ms

}  // namespace

CommandGroup::CommandGroup() {
  // SIGTTOU stays blocked on this thread while the command runs: the terminal is handed over
  // and taken back from the background, which would otherwise stop the program.
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &saved_mask_);
  caught.store(0);
  forward_to.store(0);
  struct sigaction action {};
  action.sa_handler = on_ending;
  // No restart: the wait returns at once to see the signal.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signal_number : ENDING) sigaddset(&action.sa_mask, signal_number);
  for (int i = 0; i < 2; ++i) {
    sigaction(ENDING[i], nullptr, &saved_[i]);
    if (saved_[i].sa_handler == SIG_IGN) continue;
    taken_[i] = sigaction(ENDING[i], &action, nullptr) == 0;
  }
  terminal_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ >= 0 && ::tcgetpgrp(terminal_) != ::getpgrp()) {
    ::close(terminal_);
    terminal_ = -1;
  }
}

CommandGroup::~CommandGroup() { restore(); }

void CommandGroup::join_in_child() const {
  for (int i = 0; i < 2; ++i) {
    if (taken_[i]) sigaction(ENDING[i], &saved_[i], nullptr);
  }
  ::setpgid(0, 0);
  if (terminal_ >= 0) ::tcsetpgrp(terminal_, ::getpid());
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void CommandGroup::started(pid_t child) {
  if (child <= 0) return;
  // The child does the same: whichever runs first, the command never starts outside its group
  // nor reads the terminal before it holds it.
  ::setpgid(child, child);
  if (terminal_ >= 0) ::tcsetpgrp(terminal_, child);
  group_ = child;
  forward_to.store(child);
  // A signal that came before the group was known.
  if (const int signal_number = caught.load(); signal_number != 0) {
    ::kill(-child, signal_number);
    ::kill(-child, SIGCONT);
  }
}

bool CommandGroup::wait(int& wait_status) {
  for (;;) {
    if (caught.load() != 0) {
      for (int step = 0; step < GRACE_STEPS; ++step) {
        if (::waitpid(group_, &wait_status, WNOHANG) == group_ && !WIFSTOPPED(wait_status)) return true;
        pause_briefly();
      }
      ::kill(-group_, SIGKILL);
    }
    const pid_t done = ::waitpid(group_, &wait_status, terminal_ >= 0 ? WUNTRACED : 0);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (WIFSTOPPED(wait_status)) {
      relay_stop();
      continue;
    }
    return true;
  }
}

void CommandGroup::relay_stop() {
  ::tcsetpgrp(terminal_, ::getpgrp());
  ::kill(0, SIGTSTP);
  // Continued: in the foreground again, the terminal goes back to the command.
  if (::tcgetpgrp(terminal_) == ::getpgrp()) ::tcsetpgrp(terminal_, group_);
  ::kill(-group_, SIGCONT);
}

void CommandGroup::end_if_signalled() {
  const int signal_number = caught.load();
  if (signal_number == 0) return;
  // What the interpreter left of the command (a plotter it started) ends too.
  if (group_ > 0) {
    for (int step = 0; step < GRACE_STEPS && ::kill(-group_, 0) == 0; ++step) pause_briefly();
    ::kill(-group_, SIGKILL);
  }
  restore();
  // The program ends as the signal demands: its default action, the status 128 plus its number.
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

void CommandGroup::restore() {
  if (restored_) return;
  restored_ = true;
  forward_to.store(0);
  if (terminal_ >= 0) {
    ::tcsetpgrp(terminal_, ::getpgrp());
    ::close(terminal_);
    terminal_ = -1;
  }
  for (int i = 0; i < 2; ++i) {
    if (taken_[i]) sigaction(ENDING[i], &saved_[i], nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

}  // namespace recio::platform
