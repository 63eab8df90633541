// The platform on POSIX systems.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <strings.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#include <ucontext.h>
#define RECIO_X86_TRAPS 1
#endif

#include "recio/platform/platform.hpp"

extern char** environ;

namespace recio::platform {
namespace {

constexpr int ARMED_TRAPS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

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
#ifdef RECIO_X86_TRAPS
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

// A terminal hands over one typed line per read; it is presented with the line end CR LF and
// given out in pieces of at most the count asked for.
class TerminalLine {
 public:
  Transfer read(int fd, std::uint8_t* into, std::int32_t count) {
    if (taken_ >= line_.size()) {
      Transfer got = fetch(fd);
      if (got.fault != Fault::none || got.count == 0) return got;
    }
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), line_.size() - taken_);
    std::memcpy(into, line_.data() + taken_, n);
    taken_ += n;
    return {static_cast<std::int32_t>(n), Fault::none};
  }

 private:
  Transfer fetch(int fd) {
    line_.clear();
    taken_ = 0;
    char chunk[4096];
    for (;;) {
      ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        return {0, fault_of(errno)};
      }
      line_.append(chunk, static_cast<std::size_t>(got));
      // A full chunk without its line end is part of a longer line; anything else is what the
      // terminal handed over for one line (or the end of the input).
      if (got == 0 || chunk[got - 1] == '\n' || static_cast<std::size_t>(got) < sizeof chunk) break;
    }
    if (!line_.empty() && line_.back() == '\n' &&
        (line_.size() < 2 || line_[line_.size() - 2] != '\r')) {
      line_.insert(line_.size() - 1, 1, '\r');
    }
    return {static_cast<std::int32_t>(line_.size()), Fault::none};
  }

  std::string line_;
  std::size_t taken_ = 0;
};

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

class PosixPlatform final : public Platform {
 public:
  void start() override {
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd < 2; ++fd) {
      struct stat st {};
      console_[fd] = fstat(fd, &st) != 0 || S_ISCHR(st.st_mode);
    }
    stdin_terminal_ = isatty(0) != 0;
    // A terminal that shows UTF-8 gets the program's single-byte ISO 8859-1 text as the same
    // characters in UTF-8; every other output takes the bytes as they are.
    stdout_utf8_ = isatty(1) != 0 && locale_is_utf8();
#ifdef RECIO_X86_TRAPS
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
    if (handle == STDOUT && stdout_utf8_) return write_utf8(from, count);
    return write_all(handle, from, count);
  }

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
  Transfer write_utf8(const std::uint8_t* from, std::int32_t count) {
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
    const Transfer sent = write_all(STDOUT, reinterpret_cast<const std::uint8_t*>(text.data()),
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

  Fault identify(Handle handle, FileId& id) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return fault_of(errno);
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return Fault::none;
  }

  Opened open(const std::string& name, Access access, Creation creation) override {
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= access == Access::read_write ? O_RDWR : access == Access::read ? O_RDONLY : O_WRONLY;
    if (creation == Creation::create_new) flags |= O_CREAT | O_EXCL;
    int fd;
    do {
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      Fault fault = fault_of(errno);
      // Creating fails with "not found" only when a folder of the path is missing.
      if (fault == Fault::not_found && creation == Creation::create_new) fault = Fault::path_not_found;
      return {-1, fault};
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      // A folder can be opened for reading here, but it is no file to write records to.
      ::close(fd);
      return {-1, Fault::access_denied};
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

  bool run_interpreter(const std::string& command, int& status) override {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    // The command starts with every signal at its default action (a write to a closed pipe
    // ends it as usual) and none blocked.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char shell[] = "sh";
    char option[] = "-c";
    std::string text = command;
    char* arguments[] = {shell, option, text.data(), nullptr};
    // With the end of children ignored (a setting inherited from whoever started us) the
    // child would vanish before the wait could see it end.
    struct sigaction default_child {};
    default_child.sa_handler = SIG_DFL;
    sigemptyset(&default_child.sa_mask);
    struct sigaction saved_child {};
    sigaction(SIGCHLD, &default_child, &saved_child);
    pid_t child = 0;
    int started = posix_spawn(&child, "/bin/sh", nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    int wait_status = 0;
    bool waited = started == 0;
    while (waited && ::waitpid(child, &wait_status, 0) < 0) {
      if (errno != EINTR) waited = false;
    }
    sigaction(SIGCHLD, &saved_child, nullptr);
    if (!waited) return false;
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return true;
  }

  void arm_fp_traps(FpTrapHandler handler) override {
    trap_handler = handler;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
#ifdef RECIO_X86_TRAPS
    feenableexcept(ARMED_TRAPS);
#endif
    install_trap_handler();
  }

  void clear_fp_status() override { std::feclearexcept(FE_ALL_EXCEPT); }

  void rearm_fp_traps() override {
    std::feclearexcept(FE_ALL_EXCEPT);
#ifdef RECIO_X86_TRAPS
    feenableexcept(ARMED_TRAPS);
#endif
  }

  [[noreturn]] void exit_process(int status) override { ::_exit(status); }

 private:
  bool console_[2] = {true, true};
  bool stdin_terminal_ = false;
  bool stdout_utf8_ = false;
  TerminalLine terminal_;
};

}  // namespace

Platform& native() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace recio::platform
