// The processes of one command on POSIX, held together as a process group of their own for
// as long as the program waits for them.
//
// A termination signal (SIGTERM, SIGHUP) that reaches the program while it waits is passed on
// to that group, so that the interpreter and everything it started end with the program; the
// program then ends by the same signal. The program's own process group (the processes beside
// it in a pipeline) is never sent a termination signal. When the program holds the foreground
// of its controlling terminal, the command's group holds it while the command runs: the
// command reads what is typed and the keys that signal (Ctrl+C, Ctrl+\) reach it alone, as
// before. A stop typed there (Ctrl+Z) stops the command, then the program's own group, as the
// key stopped them all before the command had a group; once continued, the terminal and the
// command are handed back.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace recio::platform {

class CommandGroup {
 public:
  // Before the fork: the termination signals are taken (those the program was started with
  // ignored stay ignored) and the terminal whose foreground the program holds is noted.
  CommandGroup();
  // Everything as it was before the command: the terminal's foreground, the signal actions.
  ~CommandGroup();
  CommandGroup(const CommandGroup&) = delete;
  CommandGroup& operator=(const CommandGroup&) = delete;

  // In the child between the fork and the exec (async-signal-safe calls only): the signals as
  // the program found them, a process group of its own, the terminal's foreground.
  void join_in_child() const;
  // In the program once the child is forked.
  void started(pid_t child);
  // Waits until the child has ended and gives its wait status; false when it cannot be waited
  // for. After a termination signal the child is given a moment to end, then killed.
  bool wait(int& wait_status);
  // When a termination signal came during the wait: ends what is left of the command's group
  // and then the program, by that signal. Returns only when none came.
  void end_if_signalled();

 private:
  void restore();
  void relay_stop();

  int terminal_ = -1;  // the controlling terminal, when the program held its foreground
  pid_t group_ = 0;
  bool restored_ = false;
  struct sigaction saved_[2] {};
  bool taken_[2] = {false, false};
  sigset_t saved_mask_{};
};

}  // namespace recio::platform
