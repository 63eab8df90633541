// The narrow seam between the record layer and the operating system.
//
// Everything the layer needs from the system goes through one `Platform` object: the standard
// handles and their classification, raw byte transfers, the file services behind opening a
// file by name, running the command interpreter, the floating-point trap machinery and the end
// of the process. One implementation per system (posix.cpp, win32.cpp) and one in memory
// (memory.hpp) for tests, which can inject faults without a real fault.
#pragma once

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recio::platform {

using Handle = std::int32_t;
inline constexpr Handle STDIN = 0;
inline constexpr Handle STDOUT = 1;
inline constexpr Handle STDERR = 2;

// Why a platform call failed, in the terms the layer maps to its error numbers.
enum class Fault : std::uint8_t {
  none,
  disk_full,       // no room left on the device
  access_denied,   // permissions, read-only media or handle, a folder of that name
  lock_violation,  // another process holds the file
  not_found,       // the file itself does not exist
  path_not_found,  // a folder of the path does not exist
  name_too_long,
  invalid_name,    // a name or parameter the system rejects
  too_many_open,
  no_memory,
  exists,          // a file of the name was there when one was to be created
  dangling_link,   // a symbolic link whose target does not exist
  named_pipe,      // a FIFO: the program would be the reader of its own output
  socket,          // a socket, which cannot be opened as a file
  other,           // anything the system leaves unclassified
};

// Result of a read or a write: how many bytes moved, and why fewer than asked (or a read of
// nothing) when `fault` is not none. A read of 0 bytes with no fault is the end of the input.
struct Transfer {
  std::int32_t count = 0;
  Fault fault = Fault::none;
};

enum class Access : std::uint8_t { read_write, read, write };
enum class Creation : std::uint8_t { create_new, open_existing };

// What identifies one file whatever name reaches it.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct Opened {
  Handle handle = -1;
  Fault fault = Fault::none;
};

// What a file named for another program to read is, found without reading any of it: whether
// it can be opened for reading (`fault`), what kind of file it is and its size in bytes.
enum class FileKind : std::uint8_t { ordinary, folder, other };
struct FileFacts {
  Fault fault = Fault::none;
  FileKind kind = FileKind::ordinary;
  std::int64_t size = 0;
};

// The three floating-point exceptions that trap; the others stay masked.
enum class FpKind : std::uint8_t { invalid, divide_by_zero, overflow, other };

// A thread's floating-point environment as `hold_fp_traps` found it: the C library's, and the
// SSE unit's control and status, which the C library of some systems (MinGW-w64) leaves out.
struct FpHeld {
  std::fenv_t environment{};
  std::uint32_t vector_control = 0;
};

// Called by the platform's trap handler on the faulting thread. Returns true when the fault
// happened inside a library math function: the platform then clears the status, masks the
// traps for the rest of that call and resumes (the caller restores them with `rearm_fp_traps`).
using FpTrapHandler = bool (*)(FpKind kind);

class Platform {
 public:
  virtual ~Platform() = default;

  // The process start-up: classifies the standard handles, keeps a write to a closed pipe
  // from ending the process, and sets every floating-point result to double precision.
  virtual void start() = 0;

  // True when the standard handle is a console: a character device (a terminal, the null
  // device) or a missing handle. Disk files and pipes are not. Decided once, at start-up.
  virtual bool is_console(Handle standard) = 0;
  // Room for `count` open handles, where the system needs to be told.
  virtual void reserve_handles(int count) = 0;

  // Raw transfers: bytes pass unchanged. A console read gives at most one typed line, its
  // line end presented as CR LF. A write writes everything unless it fails. On standard output
  // and error a terminal that shows UTF-8 gets the ISO 8859-1 letters in UTF-8, a Windows
  // console window gets them as characters; the count is of the bytes handed in.
  virtual Transfer read(Handle handle, std::uint8_t* into, std::int32_t count) = 0;
  virtual Transfer write(Handle handle, const std::uint8_t* from, std::int32_t count) = 0;
  // The program's own single-byte ISO 8859-1 text outside the console's records (its usage, a
  // warning) on standard output or error, in the character set the user reads: in UTF-8 where
  // the user's locale is UTF-8, whatever the device (a pager in a pipe shows it); as characters
  // on a Windows console window. `write` shows them so only on a terminal or a console window.
  virtual Transfer write_text(Handle standard, const std::uint8_t* from, std::int32_t count) = 0;
  // Text that reads of `handle` handed over, as the characters it stands for, for a report to
  // show (recio/shown_text.hpp): a Windows console window's keyboard hands over the bytes of the
  // console's input code page (850, 437, ...), which are given as the characters typed, in
  // UTF-8. Every other source (a file, a pipe, a terminal) keeps its bytes as they stand. The
  // digits, signs and separators the reader parses are the same bytes in every code page, so
  // only what a report shows depends on this.
  virtual std::string characters_read(Handle handle, std::string_view bytes) = 0;
  // Forgets what is typed ahead on the keyboard and not yet read, where standard input is a
  // terminal or a console (a file or a pipe keeps its bytes): a program that reads the
  // keyboard after this one, the shell that started it among them, never gets those lines.
  virtual void discard_typed_ahead() = 0;

  // File services for opening by name. `exists` counts folders too. `identify` fails with
  // not_found for a missing file; it does not open the file for data.
  virtual bool exists(const std::string& name) = 0;
  virtual Fault identify(const std::string& name, FileId& id) = 0;
  virtual Fault identify(Handle handle, FileId& id) = 0;
  // Opens a regular file or a device, never a folder, a named pipe or a socket; not inherited
  // by commands. Other processes may read the file, but while it is open no other process
  // opening it through this layer gets it: the open fails with lock_violation.
  virtual Opened open(const std::string& name, Access access, Creation creation) = 0;
  // Moves the device offset, and cuts the file at an offset.
  virtual Fault seek(Handle handle, std::int64_t offset) = 0;
  virtual Fault truncate(Handle handle, std::int64_t offset) = 0;
  virtual void close(Handle handle) = 0;
  // Opens a device by its name ("CON", "NUL", ...) where the system has one; -1 otherwise.
  virtual Opened open_device(const std::string& name) = 0;

  // Opens `name` for reading without waiting (a named pipe with no writer is never waited for),
  // tells what it is, and closes it again.
  virtual FileFacts inspect(const std::string& name) = 0;
  // The current folder's full name; false when it cannot be known.
  virtual bool current_folder(std::string& folder) = 0;

  // Whether the `count` bytes at `at` lie in the program's own read-only data (its constants),
  // which nothing writes and nothing unmaps while the process runs: bytes found there once are
  // the same bytes for the rest of the run. False when that cannot be told.
  virtual bool constant_bytes(const void* at, std::size_t count) = 0;

  // Runs one command through the system's command interpreter, sharing the standard handles,
  // and waits for it without time limit. Returns false when the interpreter could not be
  // started; `status` then is unchanged.
  virtual bool run_interpreter(const std::string& command, int& status) = 0;
  // Every command run from then on has the variable `name` set to `value` in its environment,
  // in place of one of that name it would inherit. The name is not empty and holds neither '='
  // nor a zero byte; the value holds no zero byte. False when the system refuses it.
  virtual bool set_command_variable(const std::string& name, const std::string& value) = 0;

  // Floating-point environment: nearest-even rounding, the three traps armed with `handler`,
  // flags cleared (the double-precision rounding is the start-up's). `rearm_fp_traps` clears
  // the flags and arms the traps again after a trap inside a math function. Only where faults
  // trap (recio/platform/fp_traps.hpp) are the traps armed; the flag path only clears the flags.
  virtual void arm_fp_traps(FpTrapHandler handler) = 0;
  virtual void clear_fp_status() = 0;
  virtual void rearm_fp_traps() = 0;
  // The environment for arithmetic that tests its own flags, set on the calling thread: the
  // precision and rounding of the process, every exception of every unit masked, no flag raised;
  // `held` keeps the environment it replaced, which `release_fp_traps` gives back.
  virtual void hold_fp_traps(FpHeld& held) = 0;
  virtual void release_fp_traps(const FpHeld& held) = 0;

  // Ends the process at once with the status; nothing else runs.
  [[noreturn]] virtual void exit_process(int status) = 0;
};

// The platform the layer talks to; the system's own unless a test installed another.
Platform& current();
void install(Platform* platform);
// The implementation for the system this program was built for.
Platform& native();

}  // namespace recio::platform
