// The unit table: the connections it holds (the console connections, the internal unit, the
// files' slots), the set-up, and the search for a unit's connection.
#include <new>
#include <string>

#include "recio/errors.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"
#include "recio/units_shared.hpp"

namespace recio {

// Keeps the one table through which a unit number becomes a connection. init_units must run first,
// since the searches dereference the console connection it makes. A search tries the two slots
// found last, then scans the file slots, and then falls back to the console for `*` and units 0, 5
// and 6. Its result becomes the current connection, which the one-argument raise_error names in
// its report.
detail::Units detail::units;

namespace {

detail::Units& state = detail::units;

using detail::console_in;
using detail::console_out;

// The set-up's connections are made without exceptions: at the very start, with memory that
// short, the runtime may have no room to throw one either, and the run ends with the report of
// no memory as it does later.
std::unique_ptr<Connection> new_connection() {
  std::unique_ptr<Connection> c(new (std::nothrow) Connection);
  if (!c) report_run_time_error(error::no_memory, StatementKind::none, {});
  return c;
}

std::unique_ptr<Connection> make_console(platform::Handle handle) {
  auto c = new_connection();
  c->name = "CON";
  c->handle = handle;
  c->kind = ConnectionKind::console;
  c->capacity = CONSOLE_CAPACITY;
  c->buffer = new_buffer(CONSOLE_CAPACITY);
  if (!c->buffer) report_run_time_error(error::no_memory, StatementKind::none, {});
  c->carriage = CarriageControl::first_char;
  c->record_length = 0;
  return c;
}

Connection& console_for(Direction direction) {
  if (direction == Direction::input) {
    Connection& in = console_in();
    // With a single console connection, its handle is turned to the direction of each search; with
    // two, each keeps its own.
    if (console_out() == nullptr) in.handle = platform::STDIN;
    return in;
  }
  if (Connection* out = console_out()) return *out;
  Connection& shared = console_in();
  shared.handle = platform::STDOUT;
  // Input and output share this buffer, so what was left unread of an input line is dropped and
  // the record starts at its first byte.
  shared.position = 0;
  return shared;
}

}  // namespace

UnitTable& unit_table() { return state.table; }

Slot* slot_of(std::int32_t unit) {
  for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
    Slot& slot = state.table.slots[s];
    if (slot.unit == unit && slot.connection) {
      // The newest find moves to the front: {A, B} becomes {C, A} on finding C, and {B, A} on
      // finding B, so the two entries never name the same slot.
      if (state.recent[0] != &slot) {
        state.recent[1] = state.recent[0];
        state.recent[0] = &slot;
      }
      return &slot;
    }
  }
  return nullptr;
}

std::unique_ptr<std::uint8_t[]> new_buffer(std::int32_t capacity) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
}

// Unlike console_for, leaves the handle and position of a shared connection as they are.
Connection& console_output() {
  if (Connection* out = console_out()) return *out;
  return console_in();
}

void init_units() {
  detail::Units& l = state;
  for (Slot& slot : l.table.slots) slot = Slot{};
  l.current = nullptr;
  l.recent[0] = l.recent[1] = nullptr;
  l.question_length = 0;

  auto internal = new_connection();
  internal->name = "internal";
  internal->kind = ConnectionKind::internal;
  l.table.slots[INTERNAL_SLOT].connection = std::move(internal);

  platform::current().reserve_handles(64);

  l.table.slots[CONSOLE_IN_SLOT].connection = make_console(platform::STDIN);

  l.stdin_console = platform::current().is_console(platform::STDIN);
  l.stdout_console = platform::current().is_console(platform::STDOUT);
  // One redirected handle is enough to part them: with the keyboard as input and a file as output,
  // each side gets its own connection and buffer.
  if (!(l.stdin_console && l.stdout_console)) {
    l.table.slots[CONSOLE_OUT_SLOT].connection = make_console(platform::STDOUT);
  }
}

void raise_error(int code) {
  const Connection* c = state.current;
  raise_error(code, c != nullptr ? std::string_view(c->name) : std::string_view());
}

Connection* detail::find_unit_in_table(std::int32_t unit, Direction direction) {
  detail::Units& l = state;
  bool by_direction = unit == DEFAULT_UNIT;
  if (!by_direction) {
    if (!unit_in_range(unit)) raise_error(error::unit_out_of_range, std::to_string(unit));
    Slot* slot = detail::recent_slot(unit);
    if (slot == nullptr) slot = slot_of(unit);
    if (slot != nullptr) {
      // A unit opened on the console's name does not use its slot's connection; it is served by
      // direction, as `*` is.
      if (!slot->connection->has(ConnectionFlag::console_by_name)) {
        l.current = slot->connection.get();
        return l.current;
      }
      by_direction = true;
    }
  }
  if (!by_direction) {
    // Reached only when no file slot holds the unit, so a file opened on 5 or 6 takes precedence.
    // Otherwise the number alone decides, whatever `direction` says.
    if (unit == 5) {
      l.current = &console_for(Direction::input);
      return l.current;
    }
    if (unit == 6) {
      l.current = &console_for(Direction::output);
      return l.current;
    }
    if (unit != 0) {
      // Not connected: the statements that connect such a unit implicitly do so themselves.
      const StatementKind kind = statement_kind();
      if (kind != StatementKind::close && kind != StatementKind::open && kind != StatementKind::read &&
          kind != StatementKind::write) {
        raise_error(error::not_connected, std::to_string(unit));
      }
      // The current connection is left as it was, so a caller must test for nullptr before using
      // it.
      return nullptr;
    }
  }
  l.current = &console_for(direction);
  return l.current;
}

}  // namespace recio
