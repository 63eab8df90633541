// Units: the unit table, the connections it holds, and the devices: the operations that move
// a connection's buffer to and from its device, and read input records from it. Output records
// are built by the record under construction (record.hpp). Its files: unit_table.cpp,
// devices.cpp, carriage_control.cpp and close_unit.cpp, which share recio/units_shared.hpp.
//
// Internal to the layer: the program sees only statements.hpp. The statement modules (free-form
// input, record editing, opening files) work on the current connection through these operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recio/characters.hpp"
#include "recio/connection.hpp"
#include "recio/platform/platform.hpp"

namespace recio {

inline constexpr std::int32_t DEFAULT_UNIT = INT32_MIN;  // `*`; also marks a free slot
inline constexpr std::int32_t MIN_UNIT = -32767;
inline constexpr std::int32_t MAX_UNIT = 32767;
// The one check of a unit number's range (the default unit stands outside it).
constexpr bool unit_in_range(std::int32_t unit) noexcept { return unit >= MIN_UNIT && unit <= MAX_UNIT; }
inline constexpr int SLOT_COUNT = 65;
inline constexpr int FIRST_FILE_SLOT = 1;
inline constexpr int LAST_FILE_SLOT = 61;
inline constexpr int CONSOLE_IN_SLOT = 62;
inline constexpr int CONSOLE_OUT_SLOT = 63;
inline constexpr int INTERNAL_SLOT = 64;
inline constexpr std::int32_t CONSOLE_CAPACITY = 132;
inline constexpr std::int32_t FILE_CAPACITY = 1024;

struct Slot {
  std::int32_t unit = DEFAULT_UNIT;
  std::unique_ptr<Connection> connection;
  std::int32_t reserved = 0;  // always 0 on the program's paths, never read: kept with the table's layout
};

struct UnitTable {
  Slot slots[SLOT_COUNT];
};

namespace detail {

// The state of the unit table, reset by `init_units`. It is visible here so that the current
// connection is reached directly by the accessors below; only the units' own files
// (recio/units_shared.hpp names them) change it otherwise.
struct Units {
  UnitTable table;
  Connection* current = nullptr;
  // The slots where `find_unit` found a file unit last and the time before (nullptr: none yet):
  // an everyday statement names one of them, and they are looked at before the table is scanned.
  Slot* recent[2] = {nullptr, nullptr};
  bool stdin_console = true;
  bool stdout_console = true;
  // The text of the last record the console showed, without its blanks around it: the question
  // an answer is read for, which the report of an input that ended names.
  char question[80] = {};
  std::size_t question_length = 0;
};

extern Units units;

// The slot of `unit` when it is one of the two where it was found last, else nullptr. A slot
// found there holds the first connection of `unit` in the table, as the scan would find it:
// a unit is connected in one slot at a time.
inline Slot* recent_slot(std::int32_t unit) {
  for (Slot* slot : units.recent) {
    if (slot != nullptr && slot->unit == unit && slot->connection) return slot;
  }
  return nullptr;
}

// `find_unit` for a unit that is not in either of those slots, or connected on the console's
// name.
Connection* find_unit_in_table(std::int32_t unit, Direction direction);

}  // namespace detail

UnitTable& unit_table();
// The slot among 1 to 61 that holds a connection of `unit`, or nullptr.
Slot* slot_of(std::int32_t unit);
// A record buffer of `capacity` bytes, or nullptr when there is no memory for it.
std::unique_ptr<std::uint8_t[]> new_buffer(std::int32_t capacity);
// The connection the statement under way works on (set by `find_unit`).
inline Connection* current_connection() { return detail::units.current; }
// The console connection that writes: console_out when input and output are separate.
Connection& console_output();

// Set-up: an empty table with the console connections and the internal unit, the standard
// handles classified. The rest of the layer's set-up is `start_layer`'s.
void init_units();
void end_console_line();
void close_all_units();

// The report of run-time error `6000 + code` for the statement under way, naming the current
// connection. Never returns (see the other `raise_error`).
[[noreturn]] void raise_error(int code);

// Connections. `find_unit` finds the connection of `unit` for `direction` and makes it the
// current one; it raises 6314 for a number out of range. A unit that is not connected yields
// nullptr for an open, a close, a read or a write (the reads and writes connect it through
// `connect_implicitly`), and raises 6420 for any other statement.
// Inline: every statement names its unit through it, and an everyday one names one of the
// two file units found last.
// `find_recent_unit` is its everyday part: the connection of a file unit in one of the two slots
// found last (not one connected on the console's name), made the current one; else nullptr, and
// nothing changed.
inline Connection* find_recent_unit(std::int32_t unit) {
  const Slot* slot = detail::recent_slot(unit);
  if (slot == nullptr || slot->connection->has(ConnectionFlag::console_by_name)) return nullptr;
  detail::units.current = slot->connection.get();
  return detail::units.current;
}
inline Connection* find_unit(std::int32_t unit, Direction direction) {
  if (Connection* c = find_recent_unit(unit)) return c;
  return detail::find_unit_in_table(unit, direction);
}
// Closes the connection in `slot` (or a console connection) as `close_unit` does.
void close_connection(Connection& connection);

// Output on the current connection: `send_buffer` sends the first `n` bytes of its buffer to
// the device and empties the buffer.
void send_buffer(Connection& c, std::int32_t n);

namespace detail {
// The first output on `c`: the bytes already in its buffer count as waiting to go out, and an
// old file is cut at the current position.
void start_first_output(Connection& c);
}  // namespace detail

// Readies the current connection for the records of an output statement (an old file is cut
// at its first record). Inline: an everyday statement writes where output has begun.
inline void start_output() {
  Connection& c = *detail::units.current;
  if (c.kind == ConnectionKind::internal) return;
  if (!c.has(ConnectionFlag::after_output)) detail::start_first_output(c);
  // Never false here (no direct file is made); it stays so that a direct file's record keeps its
  // own length, as the data model has it, should one ever be opened.
  if (c.kind != ConnectionKind::direct_formatted) c.last = c.capacity - 1;
}

// Input records.
void start_input();
std::uint8_t next_char();
void step_back();
void next_record();

}  // namespace recio
