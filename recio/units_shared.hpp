// What the files of the units share, and nothing outside them includes: the unit table holds
// the connections (unit_table.cpp), the devices move their buffers (devices.cpp), the console's
// carriage control starts and ends its lines (carriage_control.cpp), and close_unit.cpp closes
// them. The rest of the layer works through recio/units.hpp.
#pragma once

#include <cstdint>

#include "recio/connection.hpp"
#include "recio/platform/platform.hpp"
#include "recio/units.hpp"

namespace recio::detail {

// The two console connections: console_in always, console_out when input and output are apart.
inline Connection& console_in() { return *units.table.slots[CONSOLE_IN_SLOT].connection; }
inline Connection* console_out() { return units.table.slots[CONSOLE_OUT_SLOT].connection.get(); }

// A console connection writes to standard output when its handle was last pointed at input.
inline platform::Handle output_handle(const Connection& c) {
  return c.handle == platform::STDIN ? platform::STDOUT : c.handle;
}

inline void write_raw(platform::Handle handle, const std::uint8_t* bytes, std::int32_t count) {
  if (count > 0) platform::current().write(handle, bytes, count);
}

// Reports a write or a cut that failed: refused by the device, a full disk, and on a file any
// other failure too (the rows would be lost while the run ends as if they had been written).
// On the console the other failures are not reported (a reader that went away must not stop
// the files from being written).
void report_write_fault(const Connection& c, platform::Fault fault);

// The control bytes that start a console record, chosen by its first byte; `open_line`: the
// line a record left open is to be ended first.
struct Control {
  const std::uint8_t* bytes;
  std::int32_t count;
};
Control carriage_control(std::uint8_t first, bool open_line);

// The console's late line end. A console record is sent with no line end behind it: its line
// stays open (`after_output`) until what comes next ends it with CR LF in front of itself. What
// counts as having ended the line already differs by what comes next, and is named here:
// nothing (a report's line end, a close of a console unit, a device with plain carriage
// control: output came last, so the line is ended); the line end a console unit's close wrote
// (`line_ended`: the next record's carriage control, the exit); that close, or a record under
// way whose carriage control is out already (`control_done`: an input, which ends the line of a
// whole record alone).
enum class EndedBy : std::uint8_t { nothing, close, close_or_record };

// Whether the late line end is due on `c`: its line is open and, by `ended_by`, not ended yet.
bool line_end_due(const Connection& c, EndedBy ended_by);
// Writes the late line end to `handle` when it is due.
void end_line_late(const Connection& c, platform::Handle handle, EndedBy ended_by);

}  // namespace recio::detail
