// Arithmetic faults: how the program's own arithmetic and the library math functions end the
// run at their first invalid operation, division by zero or overflow. Whether the faults trap
// or only raise their flags is decided in recio/platform/fp_traps.hpp; this module holds
// everything that follows from it: the traps armed at start-up and their handler, the library
// math call under way that the handler reads, the exponential and the real power under the
// math-library error rule, and the program's arithmetic run plainly and, when a fault's flag
// was raised, again operation by operation to name the first fault.
#pragma once

#include <cmath>
#include <csignal>

#include "recio/platform/fp_traps.hpp"
#include "recio/platform/math_library.hpp"

namespace recio {

// The library math functions, by the number the call state holds while each runs (0: none).
inline constexpr std::sig_atomic_t NO_MATH_FUNCTION = 0;
inline constexpr std::sig_atomic_t EXP_FUNCTION = 34;
inline constexpr std::sig_atomic_t POW_FUNCTION = 36;

// Set-up: arms the traps and installs their handler where faults trap; on the flag path only
// clears the flags. No math function is running afterwards.
void init_fp_traps();

// For arithmetic that tests the exception flags itself, on the calling thread: the main thread's
// floating-point precision and rounding, every exception masked and no flag raised. A thread of
// the program's own calls it first; the main thread returns to its own environment, as the hold
// found it, with `release_fp_traps`.
void hold_fp_traps();
void release_fp_traps();

// The library math function running now: EXP_FUNCTION, POW_FUNCTION or NO_MATH_FUNCTION.
int current_math_function();

// The flags of the faults raised on this thread since they were last cleared (FE_ bits of
// <cfenv>, 0 when none), and clears them.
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

namespace detail {

// The library math call under way, shared with the trap handler, which may run in the middle
// of it: the function's number and the kind of the trap taken inside it (-1 none). Visible
// here so that the error rule is inlined around the library call on the program's hot path.
struct MathCall {
  volatile std::sig_atomic_t function;
  volatile std::sig_atomic_t fault;
};
extern MathCall math_call;

// The flags of the faults, left as they are.
int pending_fp_faults() noexcept;
// On the flag path, after a library call: the faults it raised become its fault, unless faults
// of the caller's own were `pending` from before the call (those came first: they are left for
// the caller's test, and the function's error rule does not apply).
void note_library_faults(int pending);
// After a fault inside `function`: its report by the error rule, and the end of the run.
[[noreturn]] void math_failed(std::sig_atomic_t function);

// Runs the library function `function` by `call` under the math-library error rule: underflow
// gives its default result silently; a domain, singularity or overflow error is reported.
template <typename Call>
double run_math_function(std::sig_atomic_t function, Call call) {
  const int pending = FP_TRAPS ? 0 : pending_fp_faults();
  math_call.function = function;
  const double result = call();
  math_call.function = NO_MATH_FUNCTION;
  if constexpr (!FP_TRAPS) note_library_faults(pending);
  if (math_call.fault != -1) math_failed(function);
  return result;
}

}  // namespace detail

// The library's exponential and real power, under the math-library error rule. The
// exponential is the program's, inlined on its hot path; the power is kept out of line, where
// no constant argument lets the compiler rewrite the library call into other arithmetic.
inline double math_exp(double x) {
  return detail::run_math_function(EXP_FUNCTION, [x] { return platform::library_exp(x); });
}
double math_pow(double x, double y);

// The exponential inside a stretch of arithmetic whose flags are tested when it is done: on
// the flag path the flags it raises are left for that test, and the stretch done again
// operation by operation, with `math_exp`, applies the error rule to the first fault. Where
// faults trap it is `math_exp`.
inline double math_exp_deferred(double x) {
  if constexpr (FP_TRAPS) {
    return math_exp(x);
  } else {
    detail::math_call.function = EXP_FUNCTION;
    const double result = platform::library_exp(x);
    detail::math_call.function = NO_MATH_FUNCTION;
    return result;
  }
}

// The arithmetic a stretch of the program's own operations runs with. The stretch is written
// once, as a function of an arithmetic `a`: it hands `a(value)` the result of each of its
// operations and takes its exponentials from `a.exp(x)`.
//
// Plain: each operation as it is. Where faults trap, that is the whole rule; on the flag path
// the flags are tested once the stretch is done (`run_arithmetic`).
struct PlainArithmetic {
  template <typename T>
  T operator()(T value) const {
    return value;
  }
  static double exp(double x) { return math_exp_deferred(x); }
};

// Checked: the flags tested after every operation, so that the first fault ends the run.
struct CheckedArithmetic {
  template <typename T>
  T operator()(T value) const {
    return checked(value);
  }
  static double exp(double x) { return math_exp(x); }
};

// Quiet: the library's exponential itself, nothing tested and no state of the layer touched,
// for threads that run with the traps masked and test the flags themselves.
struct QuietArithmetic {
  template <typename T>
  T operator()(T value) const {
    return value;
  }
  static double exp(double x) { return platform::library_exp(x); }
};

// Runs `stretch(arithmetic)` plainly and gives its result. Where faults trap, a fault has
// ended the run at its operation. On the flag path, when the stretch raised a fault's flag, it
// runs again checked, so that the report names the first fault as a trap would have.
template <typename Stretch>
auto run_arithmetic(Stretch&& stretch) {
  if constexpr (FP_TRAPS) {
    return stretch(PlainArithmetic{});
  } else {
    // The result passes through memory before the flags are tested, as in `checked`.
    volatile auto result = stretch(PlainArithmetic{});
    if (const int faults = take_fp_faults(); faults != 0) {
      stretch(CheckedArithmetic{});
      // The same operations on the same values fault again; should they not, the flags tell.
      report_fp_faults(faults);
    }
    return result;
  }
}

}  // namespace recio
