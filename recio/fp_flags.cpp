#include "recio/fp_flags.hpp"

#include "recio/termination.hpp"

namespace recio {

int pending_fp_faults() noexcept { return std::fetestexcept(FP_FAULTS); }

int take_fp_faults() noexcept {
  const int faults = std::fetestexcept(FP_FAULTS);
  if (faults != 0) std::feclearexcept(FP_FAULTS);
  return faults;
}

void report_fp_faults(int faults) {
  if ((faults & FE_INVALID) != 0) report_fp_error(FpErrorKind::invalid);
  if ((faults & FE_DIVBYZERO) != 0) report_fp_error(FpErrorKind::divide_by_zero);
  report_fp_error(FpErrorKind::overflow);
}

}  // namespace recio
