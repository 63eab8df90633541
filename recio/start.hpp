// The top of the layer: setting the whole layer up at the start of a process, and the stop
// service. The one module that knows every other; nothing below it includes it.
#pragma once

namespace recio {

// Resets the state of every module and sets the layer up on the installed platform: the unit
// table with the console on units 5 and 6, the floating-point traps, and the exit sequence
// that closes every unit. `start_process` runs it after the platform's own start-up; the unit
// tests run it between cases.
void start_layer();

}  // namespace recio
