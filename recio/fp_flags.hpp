// The exception flags of the arithmetic faults, where nothing traps (the flag path: see
// statements.hpp). `take_fp_faults` is declared there, for the program.
#pragma once

namespace recio {

// The flags of the three faults raised on this thread since they were last cleared (FE_ bits),
// left as they are.
int pending_fp_faults() noexcept;

}  // namespace recio
