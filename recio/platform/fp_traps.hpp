// Whether arithmetic faults trap on this build, decided once for the layer and its platform.
//
// The faults are an invalid operation, a division by zero and an overflow. On x86 and x86-64
// under glibc or Windows they trap, and the trap handler reports the first at the faulting
// instruction; it resumes a library function after its trap through the processor's saved
// state, which the platform knows for those systems only. Every other processor (64-bit ARM
// among them, where most cannot trap at all), and x86 when the build asks for it
// (RECIO_FP_FLAGS, the build option QUELT_FP_FLAGS), takes the flag path: the faults only
// raise their exception flags, which the arithmetic tests (recio/arithmetic_faults.hpp). The
// run ends with the same report either way, before any later result is written. A system
// without these flags could not find its faults at all: the layer does not build there.
#pragma once

#include <cfenv>

#if !defined(FE_INVALID) || !defined(FE_DIVBYZERO) || !defined(FE_OVERFLOW)
#error "no exception flags for invalid operation, division by zero and overflow: arithmetic faults would go unnoticed"
#endif
#if !defined(RECIO_FP_FLAGS) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GLIBC__) || defined(_WIN32))
#define RECIO_FP_TRAPS 1
#else
#define RECIO_FP_TRAPS 0
#endif

namespace recio {

// True where arithmetic faults trap; false on the flag path.
inline constexpr bool FP_TRAPS = RECIO_FP_TRAPS != 0;

// The exceptions that are faults (FE_ bits): these trap, or on the flag path are tested.
// Underflow and inexact results never are.
inline constexpr int FP_FAULTS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

}  // namespace recio
