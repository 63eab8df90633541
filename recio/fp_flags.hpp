// Arithmetic faults found from the floating-point exception flags, where nothing traps.
//
// On x86 and x86-64 the layer unmasks the traps of an invalid operation, a division by zero and
// an overflow, and its trap handler reports the first of them at the faulting instruction. Most
// other processors (64-bit ARM among them) cannot trap on a floating-point exception: there
// every exception only raises its sticky flag, and the program's own arithmetic tests the flags
// instead, either after each operation (`checked`) or after a stretch of operations
// (`take_fp_faults`), which is then done again operation by operation to name the first fault.
// Either way the run ends with the same report, before any later result is written.
//
// The flag path is taken on every processor where the layer does not know how to trap, and on
// x86 when the build asks for it (RECIO_FP_FLAGS, the build option QUELT_FP_FLAGS), so that it
// is tested natively too. A system whose arithmetic has neither traps nor these flags cannot
// find its faults at all, and the layer does not build there.
#pragma once

#include <cfenv>

#if !defined(FE_INVALID) || !defined(FE_DIVBYZERO) || !defined(FE_OVERFLOW)
#error "no exception flags for invalid operation, division by zero and overflow: arithmetic faults would go unnoticed"
#endif

// 1 where the layer traps in hardware: x86 and x86-64 under glibc or Windows, unless the flag
// path is asked for. The trap handler must resume a library function after its trap, which
// takes the processor's own saved state: the layer knows it for those systems only.
#if !defined(RECIO_FP_FLAGS) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GLIBC__) || defined(_WIN32))
#define RECIO_FP_TRAPS 1
#else
#define RECIO_FP_TRAPS 0
#endif

namespace recio {

// True where a fault traps; false where the arithmetic tests the flags.
inline constexpr bool FP_TRAPS = RECIO_FP_TRAPS != 0;

// The flags of the three faults, as the FE_ bits of <cfenv>.
inline constexpr int FP_FAULTS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The fault flags raised on this thread since they were last cleared. `take_fp_faults` clears
// them as well. Underflow and inexact results are never faults and are left alone.
int pending_fp_faults() noexcept;
int take_fp_faults() noexcept;

// Ends the run with the floating-point report of the fault in `faults` (FE_ bits, not 0). One
// operation raises at most one of the three; of several, invalid is named before divide by zero,
// and that before overflow.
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
