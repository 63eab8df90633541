#include "recio/units.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "recio/characters.hpp"
#include "recio/errors.hpp"
#include "recio/statements.hpp"
#include "recio/termination.hpp"

namespace recio {

detail::Units detail::units;

namespace {

detail::Units& state = detail::units;

Connection& console_in() { return *state.table.slots[CONSOLE_IN_SLOT].connection; }
Connection* console_out() { return state.table.slots[CONSOLE_OUT_SLOT].connection.get(); }

// A console connection writes to standard output when its handle was last pointed at input.
platform::Handle output_handle(const Connection& c) {
  return c.handle == platform::STDIN ? platform::STDOUT : c.handle;
}

void write_raw(platform::Handle handle, const std::uint8_t* bytes, std::int32_t count) {
  if (count > 0) platform::current().write(handle, bytes, count);
}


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

// The control bytes that start a console record, chosen by its first byte.
struct Control {
  const std::uint8_t* bytes;
  std::int32_t count;
};

Control carriage_control(std::uint8_t first, bool open_line) {
  static constexpr std::uint8_t cr[] = {CR};
  static constexpr std::uint8_t double_line[] = {CR, LF, CR, LF};
  static constexpr std::uint8_t new_page[] = {CR, LF, 0x0C, CR, 0x20, CR};
  switch (first) {
    case '+':
      return {cr, 1};
    case '0':
      return open_line ? Control{double_line, 4} : Control{double_line, 2};
    case '1':
      return {new_page, 6};
    default:
      return open_line ? Control{CRLF, 2} : Control{CRLF, 0};
  }
}

// The console's late line end. A console record is sent with no line end behind it: its line
// stays open (`after_output`) until what comes next ends it with CR LF in front of itself. What
// counts as having ended the line already differs by what comes next, and is named here:
// nothing (a report's line end, a close of a console unit, a device with plain carriage
// control: output came last, so the line is ended); the line end a console unit's close wrote
// (`line_ended`: the next record's carriage control, the exit); that close, or a record under
// way whose carriage control is out already (`control_done`: an input, which ends the line of a
// whole record alone).
enum class EndedBy : std::uint8_t { nothing, close, close_or_record };

bool line_end_due(const Connection& c, EndedBy ended_by) {
  if (!c.has(ConnectionFlag::after_output)) return false;
  if (ended_by != EndedBy::nothing && c.line_ended) return false;
  return ended_by != EndedBy::close_or_record || !c.has(ConnectionFlag::control_done);
}

// Writes the late line end to `handle` when it is due.
void end_line_late(const Connection& c, platform::Handle handle, EndedBy ended_by) {
  if (line_end_due(c, ended_by)) write_raw(handle, CRLF, 2);
}

// Reports a write or a cut that failed: refused by the device, a full disk, and on a file any
// other failure too (the rows would be lost while the run ends as if they had been written).
// On the console the other failures are not reported (a reader that went away must not stop
// the files from being written).
void report_write_fault(const Connection& c, platform::Fault fault) {
  if (fault == platform::Fault::disk_full) raise_error(error::disk_full);
  if (fault == platform::Fault::access_denied || fault == platform::Fault::lock_violation)
    raise_error(error::write_refused);
  if (c.kind != ConnectionKind::console) raise_error(error::write_failed);
}

// Cuts an old file at the current logical position before its first record is written.
void truncate_at_first_output(Connection& c) {
  std::int64_t offset = c.file_position - (c.last + 1) + c.position;
  platform::Fault fault = platform::current().truncate(c.handle, offset);
  c.set(ConnectionFlag::after_output);
  if (c.file_position != 0) {
    c.file_position -= c.last + 1;
    platform::current().seek(c.handle, c.file_position);
  }
  if (fault != platform::Fault::none) report_write_fault(c, fault);
}

bool reads_a_console(const Connection& c) {
  return c.kind == ConnectionKind::console && c.handle == platform::STDIN && state.stdin_console;
}

// Fills the buffer with one platform read.
void fill(Connection& c) {
  platform::Transfer got = platform::current().read(c.handle, c.buffer.get(), c.capacity);
  std::int32_t n = got.count;
  // A pipe may hand over part of a line when its writer is slow; a line end added to that part
  // would split a value in two, so a short read is continued until it ends a line, fills the
  // buffer or meets the end of the input. A typed console line always comes whole.
  if (!reads_a_console(c)) {
    while (got.fault == platform::Fault::none && got.count > 0 && n < c.capacity && c.buffer.get()[n - 1] != LF) {
      got = platform::current().read(c.handle, c.buffer.get() + n, c.capacity - n);
      n += got.count;
    }
  }
  c.file_position += n;
  c.position = 0;
  c.last = n - 1;
  if (got.fault != platform::Fault::none) raise_error(error::read_failed);
  if (n == 0) {
    c.set(ConnectionFlag::eof_seen);
    raise_error(error::end_of_file);
  }
  if (n < c.capacity && c.buffer.get()[n - 1] != LF) {
    c.buffer.get()[n] = LF;
    c.last = n;
  }
  if (c.kind == ConnectionKind::console) {
    if (n == c.capacity && c.buffer.get()[n - 1] != LF && reads_a_console(c)) raise_error(error::console_line_too_long);
    if (n >= 3 && c.buffer.get()[n - 3] == CTRL_Z) {
      c.set(ConnectionFlag::eof_seen);
      raise_error(error::end_of_file);
    }
  }
}

Connection& console_for(Direction direction) {
  if (direction == Direction::input) {
    Connection& in = console_in();
    if (console_out() == nullptr) in.handle = platform::STDIN;
    return in;
  }
  if (Connection* out = console_out()) return *out;
  Connection& shared = console_in();
  shared.handle = platform::STDOUT;
  shared.position = 0;
  return shared;
}

}  // namespace

UnitTable& unit_table() { return state.table; }

Slot* slot_of(std::int32_t unit) {
  for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
    Slot& slot = state.table.slots[s];
    if (slot.unit == unit && slot.connection) {
      if (state.recent[0] != s) {
        state.recent[1] = state.recent[0];
        state.recent[0] = s;
      }
      return &slot;
    }
  }
  return nullptr;
}

std::unique_ptr<std::uint8_t[]> new_buffer(std::int32_t capacity) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
}

Connection& console_output() {
  if (Connection* out = console_out()) return *out;
  return console_in();
}

void init_units() {
  detail::Units& l = state;
  for (Slot& slot : l.table.slots) slot = Slot{};
  l.current = nullptr;
  l.recent[0] = l.recent[1] = 0;

  auto internal = new_connection();
  internal->name = "internal";
  internal->kind = ConnectionKind::internal;
  l.table.slots[INTERNAL_SLOT].connection = std::move(internal);

  platform::current().reserve_handles(64);

  l.table.slots[CONSOLE_IN_SLOT].connection = make_console(platform::STDIN);

  l.stdin_console = platform::current().is_console(platform::STDIN);
  l.stdout_console = platform::current().is_console(platform::STDOUT);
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
    if (unit < MIN_UNIT || unit > MAX_UNIT) raise_error(error::unit_out_of_range, std::to_string(unit));
    Slot* slot = detail::recent_slot(unit);
    if (slot == nullptr) slot = slot_of(unit);
    if (slot != nullptr) {
      if (!slot->connection->has(ConnectionFlag::console_by_name)) {
        l.current = slot->connection.get();
        return l.current;
      }
      by_direction = true;
    }
  }
  if (!by_direction) {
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
      return nullptr;
    }
  }
  l.current = &console_for(direction);
  return l.current;
}

void send_buffer(Connection& c, std::int32_t n) {
  const platform::Handle handle = output_handle(c);
  std::int32_t asked = n;
  platform::Transfer sent{};
  if (c.kind == ConnectionKind::console && !c.has(ConnectionFlag::control_done)) {
    if (c.carriage == CarriageControl::first_char) {
      Control control = carriage_control(n > 0 ? c.buffer.get()[0] : ' ', line_end_due(c, EndedBy::close));
      write_raw(handle, control.bytes, control.count);
      asked = n - 1;
      sent = asked > 0 ? platform::current().write(handle, c.buffer.get() + 1, asked) : platform::Transfer{};
    } else {
      end_line_late(c, handle, EndedBy::nothing);
      sent = n > 0 ? platform::current().write(handle, c.buffer.get(), n) : platform::Transfer{};
    }
    c.set(ConnectionFlag::control_done);
  } else {
    sent = n > 0 ? platform::current().write(handle, c.buffer.get(), n) : platform::Transfer{};
  }
  c.position = 0;
  c.clear(ConnectionFlag::data_pending);
  c.file_position += n;
  if (sent.count < asked) report_write_fault(c, sent.fault);
}

void detail::start_first_output(Connection& c) {
  if (c.position != 0) c.set(ConnectionFlag::data_pending);
  if (c.kind == ConnectionKind::sequential_formatted) truncate_at_first_output(c);
}

void start_input() {
  Connection& c = *state.current;
  if (c.kind == ConnectionKind::internal || !c.has(ConnectionFlag::after_output)) return;
  if (c.kind == ConnectionKind::console) {
    end_line_late(c, platform::STDOUT, EndedBy::close_or_record);
    c.clear(ConnectionFlag::control_done);
    c.position = 0;
    c.last = -1;
  } else if (c.kind == ConnectionKind::sequential_formatted) {
    if (c.has(ConnectionFlag::data_pending)) send_buffer(c, c.position);
    c.clear(ConnectionFlag::after_output);
  } else {
    c.clear(ConnectionFlag::after_output);
  }
}

std::uint8_t next_char() {
  Connection& c = *state.current;
  if (c.position > c.last) fill(c);
  return c.buffer.get()[c.position++];
}

void step_back() {
  Connection& c = *state.current;
  if (c.position > 0) --c.position;
}

void next_record() {
  Connection& c = *state.current;
  if (reads_a_console(c)) {
    if (c.position == 0 && c.last < 0) fill(c);
    c.position = 0;
    c.last = -1;
  } else {
    while (next_char() != LF) {
    }
  }
  c.line_ended = false;
  c.clear(ConnectionFlag::after_output);
}

void close_connection(Connection& c) {
  detail::Units& l = state;
  if (c.has(ConnectionFlag::after_output)) {
    if (c.default_disposition != Disposition::del && c.has(ConnectionFlag::data_pending)) send_buffer(c, c.position);
    if (c.kind == ConnectionKind::console) {
      end_line_late(c, output_handle(c), EndedBy::nothing);
      c.line_ended = true;
      c.clear(ConnectionFlag::after_output);
    } else if (c.default_disposition != Disposition::del) {
      c.clear(ConnectionFlag::after_output);
    }
  }
  if (c.handle > platform::STDERR) platform::current().close(c.handle);
  for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
    Slot& slot = l.table.slots[s];
    if (slot.connection.get() != &c) continue;
    if (l.current == &c) l.current = nullptr;
    slot.unit = DEFAULT_UNIT;
    slot.connection.reset();
    return;
  }
}

std::int32_t close_unit(std::int32_t unit) {
  set_statement_kind(StatementKind::close);
  Connection* c = find_unit(unit, Direction::output);
  if (c == nullptr) return 0;
  close_connection(*c);
  // A unit opened on the console's name keeps a slot of its own, which the console
  // connections serve: the close frees it too.
  if (Slot* slot = slot_of(unit); slot != nullptr && slot->connection->has(ConnectionFlag::console_by_name)) {
    slot->unit = DEFAULT_UNIT;
    slot->connection.reset();
  }
  return 0;
}

void end_console_line() {
  end_line_late(console_output(), platform::STDOUT, EndedBy::nothing);
}

void close_all_units() {
  if (exit_in_progress()) return;
  set_exit_in_progress();
  set_statement_kind(StatementKind::close);
  detail::Units& l = state;
  try {
    for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
      Slot& slot = l.table.slots[s];
      if (!slot.connection) continue;
      l.current = slot.connection.get();
      close_connection(*slot.connection);
    }
  } catch (const Abandoned&) {
    // The report is written; the remaining closes are given up.
  }
  Connection& out = console_out() != nullptr ? *console_out() : console_in();
  if (console_out() == nullptr) out.handle = platform::STDOUT;
  end_line_late(out, out.handle, EndedBy::close);
  l.current = nullptr;
  for (int s : {CONSOLE_IN_SLOT, CONSOLE_OUT_SLOT}) {
    if (l.table.slots[s].connection) l.table.slots[s].connection->buffer.reset();
  }
}

}  // namespace recio
