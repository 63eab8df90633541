// Arithmetic faults: how the program's own arithmetic and the library math functions end the
// run at their first invalid operation, division by zero or overflow. Whether the faults trap
// or only raise their flags is decided in recio/platform/fp_traps.hpp; this module holds
// everything that follows from it: the traps armed at start-up and their handler, the exponential
// and the real power under the math-library error rule, and the program's arithmetic run
// plainly and, when it faulted, again operation by operation to name the first fault. The state
// the handler reads (the library math call or the stretch under way) is the layer's own, in
// recio/math_call.hpp: the program sees only the functions here.
#pragma once

#include "recio/platform/fp_traps.hpp"
#include "recio/platform/math_library.hpp"

namespace recio {

// Set-up: arms the traps and installs their handler where faults trap; on the flag path only
// clears the flags. No math function is running afterwards.
void init_fp_traps();

// For arithmetic that tests the exception flags itself, on the calling thread: the main thread's
// floating-point precision and rounding, every exception masked and no flag raised. A thread of
// the program's own calls it first; the main thread returns to its own environment, as the hold
// found it, with `release_fp_traps`.
void hold_fp_traps();
void release_fp_traps();

// The number of the library math function running now under its error rule, 0 when none.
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

// The library's exponential and real power, under the math-library error rule: underflow gives
// its default result silently; a domain, singularity or overflow error is reported.
double math_exp(double x);
double math_pow(double x, double y);

// The exponential inside a stretch of arithmetic run by `run_arithmetic`: the library's
// exponential itself. Its faults are the stretch's: where faults trap, a trap inside it is
// noted and resumed like any other of the stretch; on the flag path its flags are left for the
// stretch's test. Either way the stretch done again operation by operation, with `math_exp`,
// applies the error rule to the first fault.
inline double math_exp_deferred(double x) { return platform::library_exp(x); }

// Where faults trap: the bounds of a stretch of arithmetic run plainly. From `enter_stretch` on,
// a trap is noted, and resumed with every fault masked, instead of ending the run;
// `leave_stretch` gives the faults noted (FE_ bits, 0 when none) and, when there were any,
// arms the traps again with no flag raised.
void enter_stretch() noexcept;
int leave_stretch() noexcept;

// The arithmetic a stretch of the program's own operations runs with. The stretch is written
// once, as a function of an arithmetic `a`: it hands `a(value)` the result of each of its
// operations and takes its exponentials from `a.exp(x)`.
//
// Plain: each operation as it is, its faults found once the stretch is done (`run_arithmetic`).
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

// Runs `stretch(arithmetic)` plainly and gives its result. When it faulted (where faults trap,
// a trap noted inside it; on the flag path, a fault's flag raised), it runs again checked, so
// that the report names the first fault as a trap at that operation would have, and the run
// ends there. The stretch writes nothing, so the run ends before any later result is written,
// as it would at the trap.
template <typename Stretch>
auto run_arithmetic(Stretch&& stretch) {
  if constexpr (FP_TRAPS) enter_stretch();
  // The result passes through memory before the faults are tested, as in `checked`.
  volatile auto result = stretch(PlainArithmetic{});
  if (const int faults = FP_TRAPS ? leave_stretch() : take_fp_faults(); faults != 0) {
    stretch(CheckedArithmetic{});
    // The same operations on the same values fault again; should they not, the faults noted tell.
    report_fp_faults(faults);
  }
  return result;
}

}  // namespace recio
