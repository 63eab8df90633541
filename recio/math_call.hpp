// The state the trap handler reads (recio/arithmetic_faults.cpp): the library math call under
// way, or the stretch of plain arithmetic under way, and the kind of the trap taken inside it;
// and the math-library error rule run around each library call. The layer's own: the program
// calls the functions of recio/arithmetic_faults.hpp and never sees this state.
#pragma once

#include <csignal>

#include "recio/platform/fp_traps.hpp"

namespace recio {

// The library math functions, by the number the call state holds while each runs (0: none).
inline constexpr std::sig_atomic_t NO_MATH_FUNCTION = 0;
inline constexpr std::sig_atomic_t EXP_FUNCTION = 34;
inline constexpr std::sig_atomic_t POW_FUNCTION = 36;

namespace detail {

// The library function's number while it runs (NO_MATH_FUNCTION: none); whether a stretch runs
// (between `enter_stretch` and `leave_stretch`, where faults trap); the kind of the trap taken
// inside either (-1 none). The handler may run in the middle of either.
struct MathCall {
  volatile std::sig_atomic_t function;
  volatile std::sig_atomic_t stretch;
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
}  // namespace recio
