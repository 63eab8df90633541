// The platform on Windows: the console, files and processes through the Win32 API.
//
// Handles the layer sees are small numbers: 0, 1 and 2 the standard handles, 3 and above the
// files opened by name, each standing for a system handle in a table here.
// The layer's own headers come first: the system's headers define macros that would clash
// with names in them.
#include "recio/platform/platform.hpp"
#include "recio/platform/win32_logic.hpp"

#define WIN32_LEAN_AND_MEAN
#include <math.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#if !defined(__i386__) && !defined(__x86_64__)
#error "the floating-point control below is written for x86 and x86-64"
#endif

namespace recio::platform {
namespace {

Fault last_fault() { return win32::fault_of(GetLastError()); }

// What a transfer on a standard handle the caller closed fails with: the handle stands for
// nothing any more, or (Wine puts the current folder where the caller left none) for a folder,
// which has no bytes to move. Such a handle is the null device.
bool closed_standard(Handle handle, DWORD error) {
  return handle <= STDERR && (error == win32::error::INVALID_HANDLE || error == win32::error::INVALID_FUNCTION);
}

// The floating-point units: the x87 control and status words, and the SSE control and
// status register (MXCSR). The same three exceptions trap in both.
constexpr std::uint16_t X87_INVALID = 0x01;
constexpr std::uint16_t X87_ZERO_DIVIDE = 0x04;
constexpr std::uint16_t X87_OVERFLOW = 0x08;
constexpr std::uint16_t X87_ALL_EXCEPTIONS = 0x3F;
constexpr std::uint16_t X87_TRAPS = X87_INVALID | X87_ZERO_DIVIDE | X87_OVERFLOW;
constexpr std::uint16_t X87_PRECISION = 0x300;
constexpr std::uint16_t X87_DOUBLE = 0x200;
constexpr std::uint16_t X87_ROUNDING = 0xC00;
// The status word's exception flags, stack fault and error summary.
constexpr std::uint16_t X87_STATUS_FLAGS = 0xFF;

constexpr std::uint32_t SSE_FLAGS = 0x3F;
constexpr std::uint32_t SSE_INVALID = 0x01;
constexpr std::uint32_t SSE_ZERO_DIVIDE = 0x04;
constexpr std::uint32_t SSE_OVERFLOW = 0x08;
constexpr std::uint32_t SSE_MASK_SHIFT = 7;  // each mask bit stands 7 places above its flag
constexpr std::uint32_t SSE_ALL_MASKS = SSE_FLAGS << SSE_MASK_SHIFT;
constexpr std::uint32_t SSE_TRAPS = (SSE_INVALID | SSE_ZERO_DIVIDE | SSE_OVERFLOW) << SSE_MASK_SHIFT;
constexpr std::uint32_t SSE_ROUNDING = 0x6000;

std::uint16_t x87_control() {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
void set_x87_control(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
void clear_x87_status() { __asm__ volatile("fnclex"); }
std::uint32_t sse_control() {
  std::uint32_t word = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(word));
  return word;
}
void set_sse_control(std::uint32_t word) { __asm__ volatile("ldmxcsr %0" : : "m"(word)); }

// Every result rounded to double precision, and to nearest, in both units.
void round_to_nearest_double() {
  set_x87_control(static_cast<std::uint16_t>((x87_control() & ~(X87_PRECISION | X87_ROUNDING)) | X87_DOUBLE));
  set_sse_control(sse_control() & ~SSE_ROUNDING);
}

void clear_status() {
  clear_x87_status();
  set_sse_control(sse_control() & ~SSE_FLAGS);
}

// Flags cleared, rounding to nearest, and the three traps unmasked in both units.
void arm_units() {
  clear_x87_status();
  set_x87_control(static_cast<std::uint16_t>(((x87_control() | X87_ALL_EXCEPTIONS) & ~X87_TRAPS) & ~X87_ROUNDING));
  set_sse_control((((sse_control() | SSE_ALL_MASKS) & ~SSE_TRAPS) & ~SSE_ROUNDING) & ~SSE_FLAGS);
}

// Every exception masked and no flag pending, in both units.
void quiet_units() {
  clear_x87_status();
  set_x87_control(static_cast<std::uint16_t>(x87_control() | X87_ALL_EXCEPTIONS));
  set_sse_control((sse_control() | SSE_ALL_MASKS) & ~SSE_FLAGS);
}

// The same in the state saved when the trap was taken: that state is what the thread resumes
// with, and the faulting instruction runs again under it, now giving its default result.
void quiet_saved_state(CONTEXT& context) {
#if defined(__x86_64__)
  context.MxCsr = (context.MxCsr | SSE_ALL_MASKS) & ~SSE_FLAGS;
  context.FltSave.MxCsr = context.MxCsr;
  context.FltSave.ControlWord = static_cast<WORD>(context.FltSave.ControlWord | X87_ALL_EXCEPTIONS);
  context.FltSave.StatusWord = static_cast<WORD>(context.FltSave.StatusWord & ~X87_STATUS_FLAGS);
#else
  context.FloatSave.ControlWord |= X87_ALL_EXCEPTIONS;
  context.FloatSave.StatusWord &= ~static_cast<DWORD>(X87_STATUS_FLAGS);
  if ((context.ContextFlags & CONTEXT_EXTENDED_REGISTERS) == CONTEXT_EXTENDED_REGISTERS) {
    // The extended registers are the processor's save area, MXCSR at byte 24.
    constexpr std::size_t MXCSR_OFFSET = 24;
    std::uint32_t mxcsr = 0;
    std::memcpy(&mxcsr, context.ExtendedRegisters + MXCSR_OFFSET, sizeof mxcsr);
    mxcsr = (mxcsr | SSE_ALL_MASKS) & ~SSE_FLAGS;
    std::memcpy(context.ExtendedRegisters + MXCSR_OFFSET, &mxcsr, sizeof mxcsr);
  }
#endif
}

std::uint32_t saved_sse_flags(const CONTEXT& context) {
#if defined(__x86_64__)
  return context.MxCsr & SSE_FLAGS & ~(context.MxCsr >> SSE_MASK_SHIFT);
#else
  (void)context;
  return 0;
#endif
}

FpTrapHandler trap_handler = nullptr;
PVOID trap_registration = nullptr;
DWORD armed_thread = 0;  // the thread whose traps are armed: the main thread

bool is_arithmetic_exception(DWORD code) {
  switch (code) {
    case STATUS_FLOAT_DENORMAL_OPERAND:
    case STATUS_FLOAT_DIVIDE_BY_ZERO:
    case STATUS_FLOAT_INEXACT_RESULT:
    case STATUS_FLOAT_INVALID_OPERATION:
    case STATUS_FLOAT_OVERFLOW:
    case STATUS_FLOAT_STACK_CHECK:
    case STATUS_FLOAT_UNDERFLOW:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS:
    case STATUS_INTEGER_DIVIDE_BY_ZERO:
      return true;
    default:
      return false;
  }
}

FpKind kind_of(DWORD code, const CONTEXT& context) {
  switch (code) {
    case STATUS_FLOAT_INVALID_OPERATION:
    case STATUS_FLOAT_STACK_CHECK:
      return FpKind::invalid;
    case STATUS_FLOAT_DIVIDE_BY_ZERO:
    case STATUS_INTEGER_DIVIDE_BY_ZERO:
      return FpKind::divide_by_zero;
    case STATUS_FLOAT_OVERFLOW:
      return FpKind::overflow;
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS: {
      // Several SSE lanes faulted at once: the unmasked flags tell which kinds.
      const std::uint32_t flags = saved_sse_flags(context);
      if ((flags & SSE_INVALID) != 0) return FpKind::invalid;
      if ((flags & SSE_ZERO_DIVIDE) != 0) return FpKind::divide_by_zero;
      if ((flags & SSE_OVERFLOW) != 0) return FpKind::overflow;
      return FpKind::other;
    }
    default:
      return FpKind::other;
  }
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (trap_handler == nullptr || !is_arithmetic_exception(code)) return EXCEPTION_CONTINUE_SEARCH;
  const FpKind kind = kind_of(code, *info->ContextRecord);
  // The report that may follow does arithmetic of its own: it runs with nothing trapping.
  quiet_units();
  if (!trap_handler(kind)) return EXCEPTION_CONTINUE_SEARCH;
  // Inside a library function. An integer division has no mask: it would only fault again.
  if (code == STATUS_INTEGER_DIVIDE_BY_ZERO) return EXCEPTION_CONTINUE_SEARCH;
  quiet_saved_state(*info->ContextRecord);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The math library meets its own error conditions (an argument outside the domain, a result
// out of range) by checks rather than by arithmetic that traps, and reports them through this
// callback with its default result already made: they reach the layer as a trap inside the
// function would. Underflow and a partial loss of precision keep the default result.
// On a thread with nothing trapping (one that computes rows ahead and tests its flags) the
// error raises the flag of its kind instead, as arithmetic that does not trap would.
int __cdecl on_math_error(struct _exception* error) {
  if (trap_handler == nullptr) return 0;
  FpKind kind = FpKind::other;
  std::uint32_t flag = 0;
  switch (error->type) {
    case _DOMAIN:
    case _TLOSS:
      kind = FpKind::invalid;
      flag = SSE_INVALID;
      break;
    case _SING:
      kind = FpKind::divide_by_zero;
      flag = SSE_ZERO_DIVIDE;
      break;
    case _OVERFLOW:
      kind = FpKind::overflow;
      flag = SSE_OVERFLOW;
      break;
    default:
      return 0;
  }
  if (GetCurrentThreadId() == armed_thread) {
    trap_handler(kind);
  } else {
    set_sse_control(sse_control() | flag);  // masked on that thread: only the flag is raised
  }
  return 0;
}

// The environment block of the process, one "NAME=value" entry each.
std::vector<std::string> environment_block() {
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return entries;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) entries.emplace_back(entry);
  FreeEnvironmentStringsA(block);
  return entries;
}

// The environment a command starts with: the process's own, with the program's folder first on
// PATH, so that the programs that come with it (the plotter launcher wgnuplot.exe) are found
// before any other of the same name along PATH. As UTF-16, a block for CreateProcess; empty
// when the system gave no environment.
std::vector<wchar_t> command_environment() {
  std::vector<std::string> entries;
  if (wchar_t* block = GetEnvironmentStringsW(); block != nullptr) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      entries.push_back(win32::utf8_of(std::u16string(entry, entry + std::wcslen(entry))));
    }
    FreeEnvironmentStringsW(block);
  }
  if (entries.empty()) return {};
  std::string folder;
  std::vector<wchar_t> name(32768);
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (length > 0 && length < name.size()) {
    std::u16string path(name.begin(), name.begin() + length);
    const std::size_t cut = path.find_last_of(u"\\/");
    if (cut != std::u16string::npos) folder = win32::utf8_of(path.substr(0, cut == 2 && path[1] == u':' ? 3 : cut));
  }
  std::vector<wchar_t> block;
  for (const std::string& entry : win32::with_folder_first_on_path(entries, folder)) {
    const int size = static_cast<int>(entry.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, entry.data(), size, nullptr, 0);
    if (units <= 0) continue;
    const std::size_t at = block.size();
    block.resize(at + static_cast<std::size_t>(units) + 1);
    MultiByteToWideChar(CP_UTF8, 0, entry.data(), size, block.data() + at, units);
  }
  if (block.empty()) return {};
  block.push_back(L'\0');
  return block;
}

// While the program waits for a command, Ctrl+C and Ctrl+Break on the console go to the command,
// which decides what they do; the program itself lets them pass. (A handler, unlike ignoring
// the keys altogether, is not inherited by the command.)
BOOL WINAPI pass_to_command(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

// The console's input mode for the reads of one typed line: the console hands over whole lines,
// echoed and edited as they are typed (line input, echo and processed input), whatever mode the
// program that started this one left it in; that program's mode is set again after the line,
// and also when an interrupt ends the process in the middle of it.
class WholeLines {
 public:
  explicit WholeLines(HANDLE console) {
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode) == 0) return;
    const DWORD lines = mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    if (lines == mode) return;
    changed_ = console;
    callers_mode_ = mode;
    SetConsoleCtrlHandler(give_back_on_interrupt, TRUE);
    if (SetConsoleMode(console, lines) == 0) give_back();
  }
  ~WholeLines() { give_back(); }
  WholeLines(const WholeLines&) = delete;
  WholeLines& operator=(const WholeLines&) = delete;

 private:
  static void give_back() {
    const HANDLE console = changed_.exchange(nullptr);
    if (console == nullptr) return;
    SetConsoleMode(console, callers_mode_);
    SetConsoleCtrlHandler(give_back_on_interrupt, FALSE);
  }
  // Runs on a thread of its own at Ctrl+C or Ctrl+Break; the system's own handler, which ends
  // the process, comes after it.
  static BOOL WINAPI give_back_on_interrupt(DWORD) {
    const HANDLE console = changed_.exchange(nullptr);
    if (console != nullptr) SetConsoleMode(console, callers_mode_);
    return FALSE;
  }

  static inline std::atomic<HANDLE> changed_{nullptr};  // the console whose mode was changed
  static inline DWORD callers_mode_ = 0;
};

// Creates a process for `program` that shares the console, inherits the inheritable handles
// and `environment` (a UTF-16 block; the process's own when empty) and starts in the current
// folder; waits for it without time limit.
win32::Start start_program(const std::string& program, const std::string& line, std::vector<wchar_t>& environment) {
  using Outcome = win32::Start::Outcome;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string text = line;  // the system may write into the command line it is given
  SetConsoleCtrlHandler(pass_to_command, TRUE);
  const DWORD flags = environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT;
  void* block = environment.empty() ? nullptr : environment.data();
  if (CreateProcessA(program.c_str(), text.data(), nullptr, nullptr, TRUE, flags, block, nullptr, &startup,
                     &process) == 0) {
    const DWORD error = GetLastError();
    SetConsoleCtrlHandler(pass_to_command, FALSE);
    switch (error) {
      case win32::error::FILE_NOT_FOUND:
      case win32::error::PATH_NOT_FOUND:
        return {Outcome::not_found, 0};
      case win32::error::ACCESS_DENIED:
        return {Outcome::access_denied, 0};
      default:
        return {Outcome::failed, 0};
    }
  }
  DWORD status = 0xFFFFFFFF;  // what a wait that failed reports: the command counts as not run
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(process.hProcess, &status) == 0) {
    status = 0xFFFFFFFF;
  }
  SetConsoleCtrlHandler(pass_to_command, FALSE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {Outcome::started, static_cast<std::int32_t>(status)};
}

class WindowsPlatform final : public Platform {
 public:
  void start() override {
    // A standard handle the caller closed, or never gave, is the null device: a read meets the
    // end of the input and a write goes nowhere, and no file the program opens takes its place.
    for (Handle standard : {STDIN, STDOUT, STDERR}) {
      HANDLE handle = standard_handle(standard);
      if (!is_open(handle)) {
        handle = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      }
      standard_[standard] = handle;
    }
    // A console is a character device (the console itself, NUL, a serial port) or a handle
    // that is missing or of a type the system cannot tell.
    for (Handle standard : {STDIN, STDOUT}) {
      const HANDLE handle = system_handle(standard);
      const DWORD type = is_open(handle) ? GetFileType(handle) : FILE_TYPE_UNKNOWN;
      console_[standard] = type == FILE_TYPE_CHAR || type == FILE_TYPE_UNKNOWN;
    }
    // Standard output or error a console window (not the NUL device, a file or a pipe): its
    // text is written as characters, so that it shows the same whatever the console's code page.
    DWORD mode = 0;
    console_window_[0] = GetConsoleMode(system_handle(STDOUT), &mode) != 0;
    console_window_[1] = GetConsoleMode(system_handle(STDERR), &mode) != 0;
    console_input_ = GetConsoleMode(system_handle(STDIN), &mode) != 0;
    round_to_nearest_double();
    clear_status();
  }

  bool is_console(Handle standard) override {
    return standard == STDIN || standard == STDOUT ? console_[standard] : true;
  }

  void reserve_handles(int count) override { SetHandleCount(static_cast<UINT>(count)); }

  // A console window hands over one typed line, ending in CR LF, as it stands, taken whole
  // (win32::ConsoleLine) in whole-line mode whatever mode it was left in (WholeLines); a pipe
  // whose writer has gone is the end of the input.
  Transfer read(Handle handle, std::uint8_t* into, std::int32_t count) override {
    const HANDLE source = system_handle(handle);
    if (handle == STDIN && console_input_) {
      const WholeLines lines(source);
      const auto piece_of_line = [source](std::uint8_t* piece, std::int32_t size) {
        return read_file(source, piece, size, STDIN);
      };
      return console_line_.read(piece_of_line, into, count);
    }
    return read_file(source, into, count, handle);
  }

  static Transfer read_file(HANDLE source, std::uint8_t* into, std::int32_t count, Handle handle) {
    DWORD got = 0;
    if (ReadFile(source, into, static_cast<DWORD>(count), &got, nullptr) == 0) {
      const DWORD code = GetLastError();
      if (code == win32::error::BROKEN_PIPE || code == win32::error::HANDLE_EOF) return {0, Fault::none};
      if (closed_standard(handle, code)) return {0, Fault::none};
      return {0, win32::fault_of(code)};
    }
    return {static_cast<std::int32_t>(got), Fault::none};
  }

  Transfer write(Handle handle, const std::uint8_t* from, std::int32_t count) override {
    if ((handle == STDOUT || handle == STDERR) && console_window_[handle - STDOUT]) {
      return write_characters(handle, from, count);
    }
    const HANDLE target = system_handle(handle);
    std::int32_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (WriteFile(target, from + done, static_cast<DWORD>(count - done), &put, nullptr) == 0) {
        const DWORD code = GetLastError();
        if (closed_standard(handle, code)) return {count, Fault::none};
        return {done, win32::fault_of(code)};
      }
      if (put == 0) return {done, Fault::other};
      done += static_cast<std::int32_t>(put);
    }
    return {done, Fault::none};
  }

  // The single-byte ISO 8859-1 text as UTF-16 characters: each byte is the character of its
  // number, one UTF-16 unit, so the counts of bytes and characters agree.
  Transfer write_characters(Handle handle, const std::uint8_t* from, std::int32_t count) {
    const HANDLE target = system_handle(handle);
    std::vector<wchar_t> text(from, from + count);
    std::int32_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (WriteConsoleW(target, text.data() + done, static_cast<DWORD>(count - done), &put, nullptr) == 0) {
        return {done, last_fault()};
      }
      if (put == 0) return {done, Fault::other};
      done += static_cast<std::int32_t>(put);
    }
    return {done, Fault::none};
  }

  // A console window's keyboard hands over the bytes of the console's input code page, which
  // the user may have set (`chcp`; 850 on a Spanish console, 437 on many others) and which is
  // seldom the program's ISO 8859-1: the bytes are decoded by that code page. Files, pipes and
  // the other devices keep their bytes, as does a console whose code page cannot be told.
  std::string characters_read(Handle handle, std::string_view bytes) override {
    if (handle != STDIN || !console_input_ || bytes.empty()) return std::string(bytes);
    const UINT code_page = GetConsoleCP();
    const auto length = static_cast<int>(bytes.size());
    const int units = code_page == 0 ? 0 : MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0) return std::string(bytes);
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), units) != units) return std::string(bytes);
    return win32::utf8_of(std::u16string(wide.begin(), wide.end()));
  }

  // The keys waiting in the console's input and the rest of the line being given out.
  void discard_typed_ahead() override {
    if (!console_[STDIN]) return;
    console_line_.discard();
    FlushConsoleInputBuffer(system_handle(STDIN));
  }

  // A file or a pipe takes the bytes: the system keeps no character set for it.
  Transfer write_text(Handle standard, const std::uint8_t* from, std::int32_t count) override {
    return write(standard, from, count);
  }

  bool exists(const std::string& name) override { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Opened with no access rights at all, which any file and folder allows, only to ask.
  Fault identify(const std::string& name, FileId& id) override {
    const HANDLE handle = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_fault();
    const Fault fault = identity(handle, id);
    CloseHandle(handle);
    return fault;
  }

  Fault identify(Handle handle, FileId& id) override { return identity(system_handle(handle), id); }

  // Opened for reading, shared every way, only to ask: a pipe or a device is no ordinary file.
  FileFacts inspect(const std::string& name) override {
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {last_fault(), FileKind::other, 0};
    FileFacts facts;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      facts.kind = FileKind::other;
    } else if (GetFileInformationByHandle(handle, &info) == 0) {
      facts.fault = last_fault();
    } else {
      facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::ordinary;
      facts.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    }
    CloseHandle(handle);
    return facts;
  }

  bool current_folder(std::string& folder) override {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return false;
    folder.assign(needed, '\0');
    const DWORD length = GetCurrentDirectoryA(needed, folder.data());
    if (length == 0 || length >= needed) return false;
    folder.resize(length);
    return true;
  }

  // The program's own image (a library could be unloaded) mapped read-only: its constants and
  // its code. The region holding the bytes must hold all of them.
  bool constant_bytes(const void* at, std::size_t count) override {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(at, &region, sizeof region) != sizeof region) return false;
    if (region.Type != MEM_IMAGE || region.AllocationBase != GetModuleHandleW(nullptr)) return false;
    if (region.Protect != PAGE_READONLY && region.Protect != PAGE_EXECUTE_READ) return false;
    const auto from = reinterpret_cast<std::uintptr_t>(at);
    const auto end = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    return from + count >= from && from + count <= end;
  }

  // Files are opened shared for reading only, and not inheritable: other programs may read a
  // file while it is open, but another run that would write it is refused (a sharing
  // violation), and a command started later never holds one of the layer's files open.
  Opened open(const std::string& name, Access access, Creation creation) override {
    const DWORD desired = access == Access::read_write ? GENERIC_READ | GENERIC_WRITE
                          : access == Access::read     ? GENERIC_READ
                                                       : GENERIC_WRITE;
    const DWORD disposition = creation == Creation::create_new ? CREATE_NEW : OPEN_EXISTING;
    const HANDLE handle =
        CreateFileA(name.c_str(), desired, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {-1, last_fault()};
    return {add(handle), Fault::none};
  }

  Fault seek(Handle handle, std::int64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return SetFilePointerEx(system_handle(handle), to, nullptr, FILE_BEGIN) == 0 ? last_fault() : Fault::none;
  }

  // Cuts the file at `offset` and leaves the device offset where it stood.
  Fault truncate(Handle handle, std::int64_t offset) override {
    const HANDLE file = system_handle(handle);
    // Only a disk file has a length to cut; a device takes the bytes as they come.
    if (GetFileType(file) != FILE_TYPE_DISK) return Fault::none;
    LARGE_INTEGER here{};
    LARGE_INTEGER to{};
    if (SetFilePointerEx(file, to, &here, FILE_CURRENT) == 0) return last_fault();
    to.QuadPart = offset;
    Fault fault = Fault::none;
    if (SetFilePointerEx(file, to, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file) == 0) fault = last_fault();
    SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
    return fault;
  }

  void close(Handle handle) override {
    if (handle <= STDERR) return;
    const auto index = static_cast<std::size_t>(handle - STDERR - 1);
    if (index >= files_.size() || files_[index] == INVALID_HANDLE_VALUE) return;
    CloseHandle(files_[index]);
    files_[index] = INVALID_HANDLE_VALUE;
  }

  Opened open_device(const std::string& name) override {
    if (name != "NUL") return {-1, Fault::not_found};
    const HANDLE handle = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {-1, last_fault()};
    return {add(handle), Fault::none};
  }

  bool run_interpreter(const std::string& command, int& status) override {
    win32::InterpreterSystem system;
    system.environment = environment_block();
    // The older family marks itself by the high bit of the version word.
    system.old_family = (GetVersion() & 0x80000000u) != 0;
    // Without a usable COMSPEC the interpreter of the folder the system names for it.
    char folder[MAX_PATH] = {};
    const UINT length = system.old_family ? GetWindowsDirectoryA(folder, MAX_PATH) : GetSystemDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) system.system_folder.assign(folder, length);
    system.exists = [](const std::string& file) { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; };
    std::vector<wchar_t> environment = command_environment();
    system.start = [&environment](const std::string& program, const std::string& line) {
      return start_program(program, line, environment);
    };
    // An interactive plotter takes the console next: keys typed or pasted ahead and not read
    // as answers must not reach it as commands.
    discard_typed_ahead();
    const auto ended = win32::run_interpreter(command, system);
    if (!ended) return false;
    status = *ended;
    return true;
  }

  // A command inherits the process's environment, so the variable is set there.
  bool set_command_variable(const std::string& name, const std::string& value) override {
    return SetEnvironmentVariableA(name.c_str(), value.c_str()) != 0;
  }

  void arm_fp_traps(FpTrapHandler handler) override {
    trap_handler = handler;
    armed_thread = GetCurrentThreadId();
    arm_units();
    if (trap_registration == nullptr) trap_registration = AddVectoredExceptionHandler(1, on_exception);
    __setusermatherr(on_math_error);
  }

  void clear_fp_status() override { clear_status(); }

  void rearm_fp_traps() override { arm_units(); }

  // A new thread starts with the system's defaults, not its creator's: on the x87 unit the
  // extended precision. The C library's environment holds the x87 unit's state, but its
  // feholdexcept leaves the SSE unit's exceptions unmasked and its fesetenv the SSE unit's
  // control as it finds it: that unit is saved and restored here.
  void hold_fp_traps(FpHeld& held) override {
    std::fegetenv(&held.environment);
    held.vector_control = sse_control();
    round_to_nearest_double();
    quiet_units();
  }

  void release_fp_traps(const FpHeld& held) override {
    std::fesetenv(&held.environment);
    set_sse_control(held.vector_control);
  }

  [[noreturn]] void exit_process(int status) override { std::_Exit(status); }

 private:
  static HANDLE standard_handle(Handle standard) {
    return GetStdHandle(standard == STDIN    ? STD_INPUT_HANDLE
                        : standard == STDOUT ? STD_OUTPUT_HANDLE
                                             : STD_ERROR_HANDLE);
  }

  // Whether a handle stands for something open: not missing, and one the system knows.
  static bool is_open(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  }

  HANDLE system_handle(Handle handle) const {
    if (handle >= STDIN && handle <= STDERR) return standard_[handle];
    const auto index = static_cast<std::size_t>(handle - STDERR - 1);
    return handle > STDERR && index < files_.size() ? files_[index] : INVALID_HANDLE_VALUE;
  }

  // The lowest free number for a newly opened handle.
  Handle add(HANDLE handle) {
    std::size_t index = 0;
    while (index < files_.size() && files_[index] != INVALID_HANDLE_VALUE) ++index;
    if (index == files_.size()) {
      files_.push_back(handle);
    } else {
      files_[index] = handle;
    }
    return static_cast<Handle>(index) + STDERR + 1;
  }

  static Fault identity(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0) return last_fault();
    id.device = information.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return Fault::none;
  }

  // The standard handles as the start-up found them, a closed one replaced by the null device.
  HANDLE standard_[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  bool console_[2] = {true, true};
  bool console_window_[2] = {false, false};  // standard output, standard error
  bool console_input_ = false;  // standard input a console window's keyboard
  win32::ConsoleLine console_line_;
  std::vector<HANDLE> files_;
};

}  // namespace

Platform& native() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace recio::platform
