// The statements the program runs on the record layer. Every transfer is one statement: a
// begin call naming the unit, one call per item in order, an end call. Each call returns a
// status that is 0 when done; a failure never comes back: it is reported on standard error
// and ends the process with status 1.
#pragma once

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdint>

// Arithmetic faults: an invalid operation, a division by zero, an overflow. On x86 and x86-64
// under glibc or Windows they trap, and the trap handler reports the first at the faulting
// instruction; it resumes a library function after its trap through the processor's saved
// state, which the layer knows for those systems only. Every other processor (64-bit ARM among
// them, where most cannot trap at all), and x86 when the build asks for it (RECIO_FP_FLAGS, the
// build option QUELT_FP_FLAGS), takes the flag path: the faults only raise their exception flags,
// and the program's arithmetic tests them, after each operation (`checked`) or after a stretch
// of operations (`take_fp_faults`) that is then done again operation by operation to name the
// first. The run ends with the same report either way, before any later result is written. A
// system without these flags could not find its faults at all: the layer does not build there.
#if !defined(FE_INVALID) || !defined(FE_DIVBYZERO) || !defined(FE_OVERFLOW)
#error "no exception flags for invalid operation, division by zero and overflow: arithmetic faults would go unnoticed"
#endif
#if !defined(RECIO_FP_FLAGS) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GLIBC__) || defined(_WIN32))
#define RECIO_FP_TRAPS 1
#else
#define RECIO_FP_TRAPS 0
#endif

namespace recio {

// Start-up, before the first statement: the floating-point environment, the console on units
// 5 and 6, the floating-point traps and the exit sequence.
void start_process();

// Output. `format` is a format template of `length` bytes (-1: up to the first zero byte), or
// nullptr for free-form output. Items are copied and carried out by `end_write`.
std::int32_t begin_write(std::int32_t unit, const char* format, std::int32_t length);
std::int32_t put_text(const char* bytes, std::int32_t length);
std::int32_t put_single(float value);
std::int32_t put_double(double value);
std::int32_t end_write();

// Free-form input. A variable is written only when its value was read without error; a null
// value leaves it as it was.
std::int32_t begin_free_read(std::int32_t unit);
std::int32_t read_int32(std::int32_t& variable);
std::int32_t read_real32(float& variable);
std::int32_t end_read();

// Connections. `open_unit` connects a unit to the named file with the default settings;
// `close_unit` disconnects it, keeping the file.
std::int32_t open_unit(std::int32_t unit, const char* name, std::int32_t length);
std::int32_t close_unit(std::int32_t unit);

// Runs a command line through the command interpreter and waits for it: 1 when the
// interpreter ran, 0 when it could not be started.
std::int32_t run_command(const char* text, std::int32_t length);

// Writes `length` bytes of the program's own text, outside any statement and untranslated, on
// standard output (`on_error` false) or standard error. Standard output shows them as it shows
// every other text of the program: a terminal that shows UTF-8 gets the ISO 8859-1 letters in
// UTF-8, a Windows console window gets them as characters. For the answers to the command line.
void write_plain(bool on_error, const char* bytes, std::int32_t length);

// Writes the message (nullptr: a default one) on its own line and ends with status 0.
[[noreturn]] void stop_program(const char* message, std::int32_t length);
// Ends the run with the report of run-time error `6000 + code` and `message`, for a fault the
// program itself finds in its input (status 1). The program names such codes and gives their
// texts: the layer keeps none for them.
[[noreturn]] void fail_program(std::int32_t code, const char* message);

// Registers `handler` with the exit sequence, which runs the handlers in the reverse order of
// their registration: one registered by the program runs before the units are closed, at an
// end by a report as at the stop.
void at_exit(void (*handler)());

// For arithmetic that tests the exception flags itself, on the calling thread: the main thread's
// floating-point precision and rounding, every exception masked and no flag raised. A thread of
// the program's own calls it first; the main thread returns to its own environment, as the hold
// found it, with `release_fp_traps`.
void hold_fp_traps();
void release_fp_traps();

// True where arithmetic faults trap; false on the flag path.
inline constexpr bool FP_TRAPS = RECIO_FP_TRAPS != 0;

namespace detail {

// The library math call under way, shared with the trap handler, which may run in the middle
// of it: the function's number (34 the exponential, 36 the power function, 0 none) and the kind
// of the trap taken inside it (-1 none). Visible here so that the exponential's error rule is
// inlined around the library call on the program's hot path.
struct MathCall {
  volatile std::sig_atomic_t function;
  volatile std::sig_atomic_t fault;
};
extern MathCall math_call;
inline constexpr std::sig_atomic_t EXP_FUNCTION = 34;

// After a trap inside the exponential: its report, and the end of the run.
[[noreturn]] void exp_failed();
// The exponential under its error rule on the flag path.
double math_exp_flags(double x);

}  // namespace detail

// The library's exponential and real power, under the math-library error rule.
inline double math_exp(double x) {
  if constexpr (!FP_TRAPS) {
    return detail::math_exp_flags(x);
  } else {
    detail::math_call.function = detail::EXP_FUNCTION;
    const double result = std::exp(x);
    detail::math_call.function = 0;
    if (detail::math_call.fault != -1) detail::exp_failed();
    return result;
  }
}
double math_pow(double x, double y);

// The exponential inside a stretch of arithmetic whose flags the caller tests when it is done:
// on the flag path the flags it raises are left for that test, and the stretch done again
// operation by operation, with `math_exp`, applies the error rule to the first fault. Where
// faults trap it is `math_exp`.
inline double math_exp_deferred(double x) {
  if constexpr (FP_TRAPS) {
    return math_exp(x);
  } else {
    detail::math_call.function = detail::EXP_FUNCTION;
    const double result = std::exp(x);
    detail::math_call.function = 0;
    return result;
  }
}

// The flags of the three faults raised on this thread since they were last cleared (FE_ bits
// of <cfenv>, 0 when none), and clears them. Underflow and inexact are never faults.
int take_fp_faults() noexcept;

// Ends the run with the floating-point report of the fault in `faults` (FE_ bits, not 0). One
// operation raises at most one of the three; of several, invalid is named before divide by
// zero, and that before overflow.
[[noreturn]] void report_fp_faults(int faults);

// The result of one operation of the program's own arithmetic, or the end of the run with its
// report when that operation faulted. The value passes through memory before the flags are
// tested, so the test cannot be made before the operation.
template <typename T>
T checked(T value) {
  volatile T result = value;
  if (const int faults = take_fp_faults(); faults != 0) report_fp_faults(faults);
  return result;
}

}  // namespace recio
