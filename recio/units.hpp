// Units and records: the unit table, the connections it holds, and the operations that move
// whole records between a connection's buffer and its device.
//
// Internal to the layer: the program sees only statements.hpp. The statement modules (free-form
// input, record editing, opening files) work on the current record through these operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recio/characters.hpp"
#include "recio/platform/platform.hpp"

namespace recio {

inline constexpr std::int32_t DEFAULT_UNIT = INT32_MIN;  // `*`; also marks a free slot
inline constexpr std::int32_t MIN_UNIT = -32767;
inline constexpr std::int32_t MAX_UNIT = 32767;
inline constexpr int SLOT_COUNT = 65;
inline constexpr int FIRST_FILE_SLOT = 1;
inline constexpr int LAST_FILE_SLOT = 61;
inline constexpr int CONSOLE_IN_SLOT = 62;
inline constexpr int CONSOLE_OUT_SLOT = 63;
inline constexpr int INTERNAL_SLOT = 64;
inline constexpr std::int32_t CONSOLE_CAPACITY = 132;
inline constexpr std::int32_t FILE_CAPACITY = 1024;

enum class ConnectionKind : std::int32_t {
  internal = 0,
  console = 1,
  direct_formatted = 2,
  sequential_formatted = 3,
  direct_binary = 4,
  sequential_binary = 5,
  direct_unformatted = 6,
  sequential_unformatted = 7,
};

// The state bits of a connection.
enum class ConnectionFlag : std::uint32_t {
  data_pending = 1,
  control_done = 2,
  scratch = 4,
  after_output = 8,
  blank_as_zero = 16,
  eof_seen = 32,
  console_by_name = 64,
};

enum class CarriageControl : std::uint8_t { first_char, plain };
enum class Disposition : std::uint8_t { keep, del };
enum class Direction : std::uint8_t { input, output };

struct Connection {
  std::string name;
  platform::Handle handle = 0;
  ConnectionKind kind = ConnectionKind::console;
  std::uint32_t flags = 0;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::int32_t position = 0;
  std::int32_t last = -1;
  std::int32_t capacity = 0;
  // Device offset just past the bytes last read into, or sent from, the buffer. Kept in 64
  // bits so that a long sweep past 2 GiB still knows where it is.
  std::int64_t file_position = 0;
  std::int32_t record_length = 0;
  std::int32_t record_number = 1;
  platform::Access access = platform::Access::read_write;
  std::string share = "DENYNONE";
  bool line_ended = false;
  CarriageControl carriage = CarriageControl::first_char;
  Disposition default_disposition = Disposition::keep;

  bool has(ConnectionFlag flag) const { return (flags & static_cast<std::uint32_t>(flag)) != 0; }
  void set(ConnectionFlag flag) { flags |= static_cast<std::uint32_t>(flag); }
  void clear(ConnectionFlag flag) { flags &= ~static_cast<std::uint32_t>(flag); }
};

struct Slot {
  std::int32_t unit = DEFAULT_UNIT;
  std::unique_ptr<Connection> connection;
  std::int32_t reserved = 0;
};

struct UnitTable {
  Slot slots[SLOT_COUNT];
};

// The record under construction, owned by record editing and consumed by `put_chars`.
struct RecordState {
  std::int32_t written_length = 0;
  std::int32_t pending_blanks = 0;
};

namespace detail {

// The state of the unit table, reset by `init_units`. It is visible here so that the record
// under construction and the current connection are reached directly on the hot path of an
// output statement; only units.cpp changes it, apart from the accessors below.
struct Units {
  UnitTable table;
  RecordState record;
  Connection* current = nullptr;
  // The slots where `find_unit` found a file unit last and the time before: an everyday
  // statement names one of them, and they are looked at before the table is scanned.
  int recent[2] = {0, 0};
  bool stdin_console = true;
  bool stdout_console = true;
};

extern Units units;

}  // namespace detail

UnitTable& unit_table();
// The slot among 1 to 61 that holds a connection of `unit`, or nullptr.
Slot* slot_of(std::int32_t unit);
// A record buffer of `capacity` bytes, or nullptr when there is no memory for it.
std::unique_ptr<std::uint8_t[]> new_buffer(std::int32_t capacity);
inline RecordState& record_state() { return detail::units.record; }
// The connection the statement under way works on (set by `find_unit`).
inline Connection* current_connection() { return detail::units.current; }
inline void set_current_connection(Connection* connection) { detail::units.current = connection; }
// The console connection that writes: console_out when input and output are separate.
Connection& console_output();
bool stdin_is_console();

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
Connection* find_unit(std::int32_t unit, Direction direction);
// Closes the connection in `slot` (or a console connection) as `close_unit` does.
void close_connection(Connection& connection);

// An output statement's records. `begin_output` makes `c` current, clears the record state
// and starts output on it; the statement then puts its characters, ending records on the way
// with `end_output_record`, and closes with `end_output`: its last record is ended (with
// `line_end` false a sequential file's record stays open for the next statement to go on in)
// and the connection's line counts as written to again.
void begin_output(Connection& c);
void end_output(bool line_end);

// Output records.
void start_output();
void put_chars(const std::uint8_t* chars, std::int32_t count);
void end_output_record();

// Where `count` characters go straight into the current record, when no blanks are pending
// and they fit in the room left in the buffer; nullptr otherwise (`put_chars` then places them,
// sending full buffers on the way). The caller stores exactly `count` characters there and
// then calls `placed(count)`, which leaves the record as `put_chars` of them would.
inline std::uint8_t* room_for(std::int32_t count) {
  Connection& c = *detail::units.current;
  if (detail::units.record.pending_blanks != 0 || count < 0 || count > c.last - c.position + 1) return nullptr;
  return c.buffer.get() + c.position;
}
// The room left in the current record's buffer, from where `room_for` points.
inline std::int32_t room_left() {
  const Connection& c = *detail::units.current;
  return c.last - c.position + 1;
}
inline void placed(std::int32_t count) {
  Connection& c = *detail::units.current;
  c.position += count;
  detail::units.record.written_length += count;
  if (count > 0) c.set(ConnectionFlag::data_pending);
}

// Ends the statement's last record as `end_output(true)` does, when it is a file's record and
// its line end fits in the room left in the buffer; false, having done nothing, otherwise.
inline bool end_output_in_place() {
  Connection& c = *detail::units.current;
  RecordState& r = detail::units.record;
  if (c.kind != ConnectionKind::sequential_formatted || r.pending_blanks != 0 || c.last - c.position + 1 < 2)
    return false;
  std::uint8_t* at = c.buffer.get() + c.position;
  at[0] = CR;
  at[1] = LF;
  c.position += 2;
  c.set(ConnectionFlag::data_pending);
  r.written_length = 0;
  c.line_ended = false;
  return true;
}

// The output of a statement on `unit` begun without looking the unit up, when `unit` is a
// sequential file's whose output has begun and one of the two slots `find_unit` looks at
// first holds it: `find_unit` would find that connection, and `begin_output` on it would only
// make it current and clear the record, which this does. False, having done nothing, otherwise.
inline bool begin_output_again(std::int32_t unit) {
  detail::Units& u = detail::units;
  constexpr std::uint32_t begun = static_cast<std::uint32_t>(ConnectionFlag::after_output);
  constexpr std::uint32_t by_name = static_cast<std::uint32_t>(ConnectionFlag::console_by_name);
  for (int s : u.recent) {
    const Slot& slot = u.table.slots[s];
    Connection* c = slot.connection.get();
    if (s == 0 || slot.unit != unit || c == nullptr) continue;
    if (c->kind != ConnectionKind::sequential_formatted || (c->flags & (begun | by_name)) != begun) return false;
    u.current = c;
    u.record = RecordState{};
    c->last = c->capacity - 1;
    return true;
  }
  return false;
}

// A whole record of `count` characters with its line end, straight into the buffer of the
// current connection (a sequential file's, its record just begun and no blanks pending), when
// both fit in the room left: where the record's characters go, or nullptr. The caller stores
// exactly `count` characters there and calls `placed_record(count)`, which ends the record
// as `put_chars` of them and `end_output(true)` would.
inline std::uint8_t* room_for_record(std::int32_t count) {
  Connection& c = *detail::units.current;
  if (count < 0 || count > c.last - c.position - 1) return nullptr;
  return c.buffer.get() + c.position;
}
inline void placed_record(std::int32_t count) {
  Connection& c = *detail::units.current;
  std::uint8_t* at = c.buffer.get() + c.position + count;
  at[0] = CR;
  at[1] = LF;
  c.position += count + 2;
  c.set(ConnectionFlag::data_pending);
  c.line_ended = false;
}

// Input records.
void start_input();
std::uint8_t next_char();
void step_back();
void next_record();

}  // namespace recio
