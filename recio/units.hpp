// Units and records: the unit table, the connections it holds, and the operations that move
// whole records between a connection's buffer and its device.
//
// Internal to the layer: the program sees only statements.hpp. The statement modules (free-form
// input, record editing, opening files) work on the current record through these operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

UnitTable& unit_table();
// The slot among 1 to 61 that holds a connection of `unit`, or nullptr.
Slot* slot_of(std::int32_t unit);
// A record buffer of `capacity` bytes, or nullptr when there is no memory for it.
std::unique_ptr<std::uint8_t[]> new_buffer(std::int32_t capacity);
RecordState& record_state();
// The connection the statement under way works on (set by `find_unit`).
Connection* current_connection();
void set_current_connection(Connection* connection);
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

// Input records.
void start_input();
std::uint8_t next_char();
void step_back();
void next_record();

}  // namespace recio
