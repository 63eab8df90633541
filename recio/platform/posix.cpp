// The platform on POSIX systems.
#include <fcntl.h>
#include <langinfo.h>
#include <link.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "recio/platform/fp_traps.hpp"
#include "recio/platform/platform.hpp"

// The x87 unit's precision control, which glibc gives on x86 (the rounding of every result to
// double precision), whether faults trap or not.
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#define RECIO_X87_PRECISION 1
#endif
// Where faults trap (x86 under glibc here), a trap inside a library function is resumed
// through the saved state of the processor.
#if RECIO_FP_TRAPS
#include <ucontext.h>
#endif

#include "recio/platform/command_path.hpp"
#include "recio/platform/command_variables.hpp"
#include "recio/platform/posix_command.hpp"
#include "recio/platform/typed_line.hpp"

extern char** environ;

namespace recio::platform {
namespace {

Fault fault_of(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Fault::disk_full;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBADF:  // a write on a handle opened for reading only
      return Fault::access_denied;
    case EAGAIN:
      return Fault::lock_violation;
    case ENOENT:
      return Fault::not_found;
    case ENOTDIR:
      return Fault::path_not_found;
    case ENAMETOOLONG:
      return Fault::name_too_long;
    case EINVAL:
    case EILSEQ:
    case ELOOP:
      return Fault::invalid_name;
    case EMFILE:
    case ENFILE:
      return Fault::too_many_open;
    case ENOMEM:
      return Fault::no_memory;
    default:
      return Fault::other;
  }
}

FpTrapHandler trap_handler = nullptr;

void on_sigfpe(int signal_number, siginfo_t* info, void* context);

void install_trap_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_sigfpe;
  // The handler runs with the default action back in place, as a one-shot handler does; it
  // installs itself again before anything else.
  action.sa_flags = static_cast<int>(SA_SIGINFO | SA_RESETHAND | SA_NODEFER);
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

void on_sigfpe(int, siginfo_t* info, void* context) {
  install_trap_handler();
  FpKind kind = FpKind::other;
  switch (info->si_code) {
    case FPE_FLTINV:
      kind = FpKind::invalid;
      break;
    case FPE_FLTDIV:
    case FPE_INTDIV:
      kind = FpKind::divide_by_zero;
      break;
    case FPE_FLTOVF:
      kind = FpKind::overflow;
      break;
    default:
      break;
  }
  if (trap_handler != nullptr && trap_handler(kind)) {
#if RECIO_FP_TRAPS
    // Inside a library function: the faulting instruction runs again on return, so mask every
    // exception and clear the flags in the saved state; the function then completes with the
    // default result and the layer re-arms the traps afterwards.
    auto* uc = static_cast<ucontext_t*>(context);
    if (uc->uc_mcontext.fpregs != nullptr) {
      uc->uc_mcontext.fpregs->mxcsr = (uc->uc_mcontext.fpregs->mxcsr | 0x1F80u) & ~0x3Fu;
      uc->uc_mcontext.fpregs->cwd = static_cast<decltype(uc->uc_mcontext.fpregs->cwd)>(
          uc->uc_mcontext.fpregs->cwd | 0x3F);
      uc->uc_mcontext.fpregs->swd = static_cast<decltype(uc->uc_mcontext.fpregs->swd)>(
          uc->uc_mcontext.fpregs->swd & ~0xFF);
    }
#else
    (void)context;
#endif
    return;
  }
  // A trap the layer did not take: end as the system would.
  signal(SIGFPE, SIG_DFL);
  raise(SIGFPE);
}

// A terminal hands over what is typed: a whole line per read in its usual (canonical) mode,
// each keystroke by itself after `stty -icanon`. Either way one line is taken here, ended only
// by its line end, by reaching the count asked for, or by the end of the input; it is presented
// with the line end CR LF and given out in pieces of at most the count asked for. Bytes typed
// after the line end wait for the next line. Ctrl+D at the start of a line ends the input in
// both modes (in canonical mode the terminal itself makes it a read of nothing).
class TerminalLine {
 public:
  Transfer read(int fd, std::uint8_t* into, std::int32_t count) {
    if (typed_.given_out()) {
      Transfer got = fetch(fd, static_cast<std::size_t>(count));
      if (got.fault != Fault::none || got.count == 0) return got;
    }
    return {typed_.give(into, count), Fault::none};
  }

  // Forgets whatever was typed and not yet taken.
  void discard() { typed_.clear(); }

 private:
  static constexpr char END_OF_INPUT = 0x04;  // Ctrl+D

  Transfer fetch(int fd, std::size_t limit) {
    std::string& line = typed_.line;
    std::string& ahead = typed_.ahead;
    line.clear();
    typed_.given = 0;
    if (end_pending_) {
      end_pending_ = false;
      return {0, Fault::none};
    }
    termios mode {};
    const bool canonical = ::tcgetattr(fd, &mode) != 0 || (mode.c_lflag & ICANON) != 0;
    // Without the terminal's own mapping the Enter key sends a carriage return.
    const bool cr_ends = !canonical && (mode.c_iflag & (ICRNL | IGNCR)) == 0;
    for (;;) {
      if (!canonical && line.empty() && !ahead.empty() && ahead.front() == END_OF_INPUT) {
        ahead.erase(0, 1);
        return {0, Fault::none};
      }
      if (typed_.take_ahead(cr_ends ? "\n\r" : "\n")) break;
      if (line.size() >= limit) break;
      // Waiting here also covers a terminal set to hand over nothing when nothing is typed.
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return {0, fault_of(errno)};
      char chunk[4096];
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return {0, fault_of(errno)};
      }
      if (got == 0) {
        // The end of the input: a line begun without its line end is handed over first.
        if (line.empty()) return {0, Fault::none};
        end_pending_ = true;
        break;
      }
      ahead.append(chunk, static_cast<std::size_t>(got));
    }
    if (cr_ends && !line.empty() && line.back() == '\r') {
      line.push_back('\n');
    } else if (!line.empty() && line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r')) {
      line.insert(line.size() - 1, 1, '\r');
    }
    return {static_cast<std::int32_t>(line.size()), Fault::none};
  }

  TypedLine typed_;
  bool end_pending_ = false;   // the input ended after a line without its line end
};

// The folder of the program's own file, or nothing where the system does not tell it.
std::string own_folder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The search path the system's tools use where PATH is not set.
std::string default_path() {
  std::string path(256, '\0');
  const std::size_t length = ::confstr(_CS_PATH, path.data(), path.size());
  if (length == 0 || length > path.size()) return "/bin:/usr/bin";
  path.resize(length - 1);
  return path;
}

// Whether the user's locale (LC_ALL, else LC_CTYPE, else LANG) writes characters in UTF-8. A
// locale that is named but not installed here is judged by its name.
bool locale_is_utf8() {
  bool utf8 = false;
  if (locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)); user != nullptr) {
    const char* set = nl_langinfo_l(CODESET, user);
    utf8 = set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0);
    freelocale(user);
    return utf8;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') continue;
    return strcasestr(name, "UTF-8") != nullptr || strcasestr(name, "UTF8") != nullptr;
  }
  return false;
}

// Takes the advisory lock that keeps a second run off a file while this one holds it open; it
// goes with the descriptor. False only when another process holds the file; where the file
// system has no locks the file is used unlocked.
bool lock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

class PosixPlatform final : public Platform {
 public:
  void start() override {
    // A standard descriptor the caller closed is put on the null device before anything is
    // opened: a file opened later would otherwise take its number, and the console's bytes
    // (a prompt, an error report) would go into that file.
    for (int fd = 0; fd <= 2; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);  // the lower ones are open: cannot happen
    }
    // What the caller set for the signals the program changes, for the commands it runs.
    sigaction(SIGPIPE, nullptr, &started_with_.pipe);
    sigaction(SIGFPE, nullptr, &started_with_.fpe);
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd < 2; ++fd) {
      struct stat st {};
      console_[fd] = fstat(fd, &st) != 0 || S_ISCHR(st.st_mode);
    }
    stdin_terminal_ = isatty(0) != 0;
    // A terminal that shows UTF-8 gets the program's single-byte ISO 8859-1 text as the same
    // characters in UTF-8; every other output takes the bytes as they are.
    locale_utf8_ = locale_is_utf8();
    utf8_[0] = isatty(STDOUT) != 0 && locale_utf8_;
    utf8_[1] = isatty(STDERR) != 0 && locale_utf8_;
#ifdef RECIO_X87_PRECISION
    fpu_control_t control;
    _FPU_GETCW(control);
    control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(control);
#endif
    std::feclearexcept(FE_ALL_EXCEPT);
  }

  bool is_console(Handle standard) override {
    return standard >= 0 && standard < 2 ? console_[standard] : true;
  }

  void reserve_handles(int) override {}

  Transfer read(Handle handle, std::uint8_t* into, std::int32_t count) override {
    if (handle == STDIN && stdin_terminal_) return terminal_.read(handle, into, count);
    for (;;) {
      ssize_t got = ::read(handle, into, static_cast<std::size_t>(count));
      if (got >= 0) return {static_cast<std::int32_t>(got), Fault::none};
      if (errno != EINTR) return {0, fault_of(errno)};
    }
  }

  Transfer write(Handle handle, const std::uint8_t* from, std::int32_t count) override {
    if ((handle == STDOUT || handle == STDERR) && utf8_[handle - STDOUT]) return write_utf8(handle, from, count);
    return write_all(handle, from, count);
  }

  Transfer write_text(Handle standard, const std::uint8_t* from, std::int32_t count) override {
    return locale_utf8_ ? write_utf8(standard, from, count) : write_all(standard, from, count);
  }

  // A terminal hands over the bytes of what is typed: the report shows UTF-8 and the program's
  // single bytes alike.
  std::string characters_read(Handle, std::string_view bytes) override { return std::string(bytes); }

  Transfer write_all(Handle handle, const std::uint8_t* from, std::int32_t count) {
    std::int32_t done = 0;
    while (done < count) {
      ssize_t put = ::write(handle, from + done, static_cast<std::size_t>(count - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return {done, errno == EPIPE ? Fault::other : fault_of(errno)};
      }
      done += static_cast<std::int32_t>(put);
    }
    return {done, Fault::none};
  }

  // ISO 8859-1 to UTF-8: a byte from 0x80 up is the character of that number, two bytes in
  // UTF-8. The count given back is of the bytes handed in.
  Transfer write_utf8(Handle handle, const std::uint8_t* from, std::int32_t count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 2);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint8_t byte = from[i];
      if (byte < 0x80) {
        text.push_back(static_cast<char>(byte));
      } else {
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
      }
    }
    const Transfer sent = write_all(handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                                    static_cast<std::int32_t>(text.size()));
    if (sent.fault == Fault::none) return {count, Fault::none};
    // The input bytes whose whole UTF-8 form was written.
    std::int32_t done = 0;
    for (std::int32_t written = 0; done < count; ++done) {
      written += from[done] < 0x80 ? 1 : 2;
      if (written > sent.count) break;
    }
    return {done, sent.fault};
  }

  // What the terminal holds typed ahead, in its queue and in the line being given out. Only a
  // run in the terminal's foreground flushes it: a run in the background leaves the input of the
  // program the terminal belongs to alone (and would be stopped for trying).
  void discard_typed_ahead() override {
    if (!stdin_terminal_) return;
    terminal_.discard();
    if (::tcgetpgrp(STDIN) == ::getpgrp()) ::tcflush(STDIN, TCIFLUSH);
  }

  bool exists(const std::string& name) override {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
  }

  Fault identify(const std::string& name, FileId& id) override {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return fault_of(errno);
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return Fault::none;
  }

  FileFacts inspect(const std::string& name) override {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {fault_of(errno), FileKind::other, 0};
    struct stat st {};
    FileFacts facts;
    if (::fstat(fd, &st) != 0) {
      facts.fault = fault_of(errno);
    } else {
      facts.kind = S_ISREG(st.st_mode) ? FileKind::ordinary : S_ISDIR(st.st_mode) ? FileKind::folder : FileKind::other;
      facts.size = static_cast<std::int64_t>(st.st_size);
    }
    ::close(fd);
    return facts;
  }

  bool current_folder(std::string& folder) override {
    folder.assign(256, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE) return false;
      folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return true;
  }

  // The program itself is the first object the dynamic linker lists; a shared library could be
  // unloaded, so only the program's own segments count. A segment loaded without write access
  // holds its constants (read-only data and code).
  bool constant_bytes(const void* at, std::size_t count) override {
    struct Search {
      std::uintptr_t from;
      std::uintptr_t to;
      bool constant;
    } search{reinterpret_cast<std::uintptr_t>(at), reinterpret_cast<std::uintptr_t>(at) + count, false};
    if (search.to < search.from) return false;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
          auto& s = *static_cast<Search*>(data);
          for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD) continue;
            const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (s.from >= start && s.to <= start + segment.p_memsz) {
              s.constant = (segment.p_flags & PF_W) == 0;
              break;
            }
          }
          return 1;  // the program's own object only
        },
        &search);
    return search.constant;
  }

  Fault identify(Handle handle, FileId& id) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return fault_of(errno);
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return Fault::none;
  }

  Opened open(const std::string& name, Access access, Creation creation) override {
    // Opened without waiting: a named pipe must never hold the open up (and is refused below).
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= access == Access::read_write ? O_RDWR : access == Access::read ? O_RDONLY : O_WRONLY;
    if (creation == Creation::create_new) flags |= O_CREAT | O_EXCL;
    int fd;
    do {
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int error = errno;
      Fault fault = fault_of(error);
      struct stat st {};
      if (error == EEXIST) {
        // The name was free at the existence test: either another process created the file
        // since, or the name is a link to nothing.
        fault = ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(name.c_str(), &st) != 0
                    ? Fault::dangling_link
                    : Fault::exists;
      } else if (error == ENXIO && ::stat(name.c_str(), &st) == 0) {
        // No device behind a special file: a socket, or a named pipe without a reader.
        fault = S_ISSOCK(st.st_mode) ? Fault::socket : S_ISFIFO(st.st_mode) ? Fault::named_pipe : Fault::other;
      } else if (fault == Fault::not_found && creation == Creation::create_new) {
        // Creating fails with "not found" only when a folder of the path is missing.
        fault = Fault::path_not_found;
      }
      return {-1, fault};
    }
    struct stat st {};
    Fault refused = Fault::none;
    if (::fstat(fd, &st) != 0) {
      refused = fault_of(errno);
    } else if (S_ISDIR(st.st_mode)) {
      // A folder can be opened for reading here, but it is no file to write records to.
      refused = Fault::access_denied;
    } else if (S_ISFIFO(st.st_mode)) {
      refused = Fault::named_pipe;
    } else if (S_ISSOCK(st.st_mode)) {
      refused = Fault::socket;
    } else if (S_ISREG(st.st_mode) && !lock(fd)) {
      refused = Fault::lock_violation;
    }
    if (refused == Fault::none && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      refused = fault_of(errno);
    }
    if (refused != Fault::none) {
      ::close(fd);
      return {-1, refused};
    }
    return {fd, Fault::none};
  }

  Fault seek(Handle handle, std::int64_t offset) override {
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? fault_of(errno) : Fault::none;
  }

  Fault truncate(Handle handle, std::int64_t offset) override {
    struct stat st {};
    // Only a regular file has a length to cut; a device takes the bytes as they come.
    if (::fstat(handle, &st) == 0 && !S_ISREG(st.st_mode)) return Fault::none;
    int result;
    do {
      result = ::ftruncate(handle, static_cast<off_t>(offset));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno == EINVAL ? Fault::access_denied : fault_of(errno);
    return Fault::none;
  }

  void close(Handle handle) override {
    if (handle > STDERR) ::close(handle);
  }

  Opened open_device(const std::string& name) override {
    if (name != "NUL") return {-1, Fault::not_found};
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    return fd < 0 ? Opened{-1, fault_of(errno)} : Opened{fd, Fault::none};
  }

  // Runs the command as the system's command runner does: the program ignores interrupts and
  // quits from the terminal while it waits (the command receives them and decides what they
  // do), and the command starts with the signal settings the program was started with. Its
  // processes form a group of their own (CommandGroup): a termination signal to the program
  // while it waits ends them too, then the program.
  bool run_interpreter(const std::string& command, int& status) override {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With the end of children ignored (a setting inherited from whoever started us) the
    // child would vanish before the wait could see it end.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction saved_interrupt {};
    struct sigaction saved_quit {};
    struct sigaction saved_child {};
    sigaction(SIGINT, &ignore, &saved_interrupt);
    sigaction(SIGQUIT, &ignore, &saved_quit);
    sigaction(SIGCHLD, &default_action, &saved_child);
    const auto restore = [&] {
      sigaction(SIGINT, &saved_interrupt, nullptr);
      sigaction(SIGQUIT, &saved_quit, nullptr);
      sigaction(SIGCHLD, &saved_child, nullptr);
    };
    // An interactive plotter takes the terminal next: whatever was typed or pasted ahead and
    // not read as an answer must not reach it as commands.
    discard_typed_ahead();
    char shell[] = "sh";
    char option[] = "-c";
    // The interpreter catches the two signals itself: one that ended it would leave the
    // command it waits for running on the terminal after the program has gone. The command
    // starts with them as the program was started (a caught signal is not inherited); where the
    // caller ignored them, the interpreter cannot catch them and they stay ignored.
    std::string text = "trap : INT QUIT\n" + command;
    char* arguments[] = {shell, option, text.data(), nullptr};
    // The program's environment, with its helper folder at the end of PATH: the launcher
    // installed there is found although PATH does not name that folder.
    std::vector<std::string> environment =
        command_environment(environ, helper_folder(own_folder(), RECIO_HELPER_FOLDER), default_path());
    put_variables(environment, command_variables_);
    std::vector<char*> environment_pointers;
    environment_pointers.reserve(environment.size() + 1);
    for (std::string& entry : environment) environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    // The child tells through this pipe why it could not start the interpreter; a start that
    // succeeds closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      restore();
      return false;
    }
    CommandGroup group;
    const pid_t child = ::fork();
    if (child == 0) {
      restore();
      sigaction(SIGPIPE, &started_with_.pipe, nullptr);
      sigaction(SIGFPE, &started_with_.fpe, nullptr);
      group.join_in_child();
      ::execve("/bin/sh", arguments, environment_pointers.data());
      const int error = errno;
      [[maybe_unused]] const ssize_t told = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    group.started(child);
    ::close(report[1]);
    bool started = child > 0;
    if (started) {
      int error = 0;
      ssize_t got;
      do {
        got = ::read(report[0], &error, sizeof error);
      } while (got < 0 && errno == EINTR);
      started = got == 0;
    }
    ::close(report[0]);
    int wait_status = 0;
    const bool waited = child > 0 && group.wait(wait_status);
    group.end_if_signalled();
    restore();
    if (!started || !waited) return false;
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return true;
  }

  void arm_fp_traps(FpTrapHandler handler) override {
    trap_handler = handler;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
#if RECIO_FP_TRAPS
    feenableexcept(FP_FAULTS);
#endif
    install_trap_handler();
  }

  void clear_fp_status() override { std::feclearexcept(FE_ALL_EXCEPT); }

  // A new thread starts with its creator's environment, traps included.
  void hold_fp_traps(FpHeld& held) override {
    std::feholdexcept(&held.environment);
    std::fesetround(FE_TONEAREST);
  }

  void release_fp_traps(const FpHeld& held) override { std::fesetenv(&held.environment); }

  void rearm_fp_traps() override {
    std::feclearexcept(FE_ALL_EXCEPT);
#if RECIO_FP_TRAPS
    feenableexcept(FP_FAULTS);
#endif
  }

  // Kept here, not in the program's own environment, which other threads may read meanwhile.
  bool set_command_variable(const std::string& name, const std::string& value) override {
    try {
      command_variables_[name] = value;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  [[noreturn]] void exit_process(int status) override { ::_exit(status); }

 private:
  std::map<std::string, std::string> command_variables_;
  bool console_[2] = {true, true};
  bool stdin_terminal_ = false;
  bool locale_utf8_ = false;
  bool utf8_[2] = {false, false};  // standard output, standard error: a terminal showing UTF-8
  TerminalLine terminal_;
  struct {
    struct sigaction pipe {};
    struct sigaction fpe {};
  } started_with_;
};

}  // namespace

Platform& native() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace recio::platform
