#include "recio/arithmetic_faults.hpp"

#include <cfenv>
#include <string>

#include "recio/errors.hpp"
#include "recio/math_call.hpp"
#include "recio/platform/math_library.hpp"
#include "recio/platform/platform.hpp"
#include "recio/termination.hpp"

namespace recio {
namespace {

// The platform's trap handler calls this on the faulting thread, inside the SIGFPE handler
// (on Windows, inside the vectored exception handler), and the whole report and exit
// sequence runs there: the report is built in a string, the exit handlers flush and close
// every unit, and the process ends without returning. That is sound because these traps are
// synchronous: a trap is raised by an arithmetic instruction of the program itself, between
// statements, at a point the program reached by ordinary calls, never in the middle of the
// layer's own work (the layer edits and reads numbers on their bits, with integer arithmetic
// only, so no statement can trap halfway through its records or the heap). So the state the
// handler walks is whole, and allocating there is as safe as anywhere in the program.
// A trap inside a library math function or inside a stretch of plain arithmetic is the one that
// is resumed: it is noted here and reported by the math function after the library call has
// returned, or by the stretch run again checked once it is done.
// What must never run here: a report for an asynchronous signal (an interrupt may arrive in
// the middle of a heap allocation or of a record), a return into the faulting instruction
// other than the library-call case, and anything that relies on the handler's own signal
// being blocked (it is not: a trap in the report itself is taken again).
bool trap_taken(platform::FpKind kind) {
  if (current_math_function() != NO_MATH_FUNCTION || detail::math_call.stretch != 0) {
    detail::math_call.fault = static_cast<std::sig_atomic_t>(kind);
    return true;
  }
  switch (kind) {
    case platform::FpKind::invalid:
      report_fp_error(FpErrorKind::invalid);
    case platform::FpKind::divide_by_zero:
      report_fp_error(FpErrorKind::divide_by_zero);
    case platform::FpKind::overflow:
      report_fp_error(FpErrorKind::overflow);
    case platform::FpKind::other:
      break;
  }
  report_fp_error(FpErrorKind::invalid);
}

// The name a report of the error rule gives each library function.
const char* math_function_name(std::sig_atomic_t function) { return function == POW_FUNCTION ? "**" : "exp"; }

}  // namespace

detail::MathCall detail::math_call = {NO_MATH_FUNCTION, 0, -1};

void init_fp_traps() {
  detail::math_call.function = NO_MATH_FUNCTION;
  detail::math_call.stretch = 0;
  detail::math_call.fault = -1;
  if (FP_TRAPS) {
    platform::current().arm_fp_traps(trap_taken);
  } else {
    platform::current().clear_fp_status();
  }
}

int current_math_function() { return detail::math_call.function; }

int detail::pending_fp_faults() noexcept { return std::fetestexcept(FP_FAULTS); }

int take_fp_faults() noexcept {
  const int faults = std::fetestexcept(FP_FAULTS);
  if (faults != 0) std::feclearexcept(FP_FAULTS);
  return faults;
}

namespace {

// The fault named of the flags raised (not 0): invalid before divide by zero, and that before
// overflow.
platform::FpKind first_fault(int faults) {
  return (faults & FE_INVALID) != 0     ? platform::FpKind::invalid
         : (faults & FE_DIVBYZERO) != 0 ? platform::FpKind::divide_by_zero
                                        : platform::FpKind::overflow;
}

}  // namespace

void report_fp_faults(int faults) {
  switch (first_fault(faults)) {
    case platform::FpKind::invalid:
      report_fp_error(FpErrorKind::invalid);
    case platform::FpKind::divide_by_zero:
      report_fp_error(FpErrorKind::divide_by_zero);
    default:
      report_fp_error(FpErrorKind::overflow);
  }
}

void enter_stretch() noexcept { detail::math_call.stretch = 1; }

// The trap resumed with every fault masked, so the rest of the stretch ran without trapping:
// the traps are armed again, the flags it raised cleared.
int leave_stretch() noexcept {
  detail::math_call.stretch = 0;
  const std::sig_atomic_t fault = detail::math_call.fault;
  if (fault == -1) return 0;
  detail::math_call.fault = -1;
  platform::current().rearm_fp_traps();
  switch (static_cast<platform::FpKind>(fault)) {
    case platform::FpKind::divide_by_zero:
      return FE_DIVBYZERO;
    case platform::FpKind::overflow:
      return FE_OVERFLOW;
    default:
      return FE_INVALID;  // an invalid operation, and a trap of no kind named, as the handler takes it
  }
}

void detail::note_library_faults(int pending) {
  if (pending != 0) return;
  const int faults = take_fp_faults();
  if (faults == 0) return;
  math_call.fault = static_cast<std::sig_atomic_t>(first_fault(faults));
}

double math_exp(double x) {
  return detail::run_math_function(EXP_FUNCTION, [x] { return platform::library_exp(x); });
}

double math_pow(double x, double y) {
  return detail::run_math_function(POW_FUNCTION, [x, y] { return platform::library_pow(x, y); });
}

// The traps are armed again (on the flag path the flags cleared) and the error rule applied.
void detail::math_failed(std::sig_atomic_t function) {
  auto kind = static_cast<platform::FpKind>(math_call.fault);
  math_call.fault = -1;
  if (FP_TRAPS) {
    platform::current().rearm_fp_traps();
  } else {
    platform::current().clear_fp_status();
  }
  int code = error::math_domain;
  const char* condition = "DOMAIN";
  if (kind == platform::FpKind::divide_by_zero) {
    code = error::math_singularity;
    condition = "SING";
  } else if (kind == platform::FpKind::overflow) {
    code = error::math_overflow;
    condition = "OVERFLOW";
  }
  std::string message = std::string(math_function_name(function)) + ": " + condition + " error";
  report_run_time_error(code, StatementKind::arithmetic, {}, message);
  throw Abandoned{};
}

// Each thread's environment as its last `hold_fp_traps` found it.
thread_local platform::FpHeld held_fp;

void hold_fp_traps() { platform::current().hold_fp_traps(held_fp); }

void release_fp_traps() { platform::current().release_fp_traps(held_fp); }

}  // namespace recio
