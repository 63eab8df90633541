/*
 * Polls the thread's sticky floating-point flags for invalid operation, division by zero and
 * overflow, with or without clearing them.
 */
#include "recio/fp_flags.hpp"

#include <cfenv>

#include "recio/statements.hpp"

namespace recio {
namespace {

constexpr int FP_FAULTS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

}  // namespace

int pending_fp_faults() noexcept { return std::fetestexcept(FP_FAULTS); }

int take_fp_faults() noexcept {
  const int faults = std::fetestexcept(FP_FAULTS);
  // Without the clear, the next call would return the same faults again; underflow and inexact
  // stay untouched.
  if (faults != 0) std::feclearexcept(FP_FAULTS);
  return faults;
}

}  // namespace recio
