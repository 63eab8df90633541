// A connection: a unit's device or file, its record buffer and the state bits of its records.
// The unit table (units.hpp) holds the connections and moves their buffers to and from the
// device; the record under construction (record.hpp) is built in the current one's buffer.
// Internal to the layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recio/platform/platform.hpp"

namespace recio {

// The kinds of the data model by their numbers; this layer makes only the internal
// connection, the console and sequential formatted files.
enum class ConnectionKind : std::int32_t {
  internal = 0,
  console = 1,
  direct_formatted = 2,        // never made: no open asks for direct access
  sequential_formatted = 3,
  direct_binary = 4,           // never made: no binary or unformatted transfer exists
  sequential_binary = 5,       // never made, as above
  direct_unformatted = 6,      // never made, as above
  sequential_unformatted = 7,  // never made, as above
};

// The state bits of a connection.
enum class ConnectionFlag : std::uint32_t {
  data_pending = 1,
  control_done = 2,
  scratch = 4,  // kept from the data model, never set: no scratch file is opened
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
  // The record buffer, its next position and the last one in use: filled from the device and
  // read by recio/devices.cpp, written only through the record under construction (record.hpp),
  // sent to the device by recio/devices.cpp.
  std::unique_ptr<std::uint8_t[]> buffer;
  std::int32_t position = 0;
  std::int32_t last = -1;
  std::int32_t capacity = 0;
  // Device offset just past the bytes last read into, or sent from, the buffer. Kept in 64
  // bits so that a long sweep past 2 GiB still knows where it is.
  std::int64_t file_position = 0;
  std::int32_t record_length = 0;  // kept from the open, never read: the buffer's capacity limits a record
  std::int32_t record_number = 1;  // for direct access, which no statement here uses: never read
  platform::Access access = platform::Access::read_write;  // the access the open got: never read
  std::string share = "DENYNONE";  // recorded at the open, never read: it acts on no transfer
  bool line_ended = false;
  CarriageControl carriage = CarriageControl::first_char;
  Disposition default_disposition = Disposition::keep;

  bool has(ConnectionFlag flag) const { return (flags & static_cast<std::uint32_t>(flag)) != 0; }
  void set(ConnectionFlag flag) { flags |= static_cast<std::uint32_t>(flag); }
  void clear(ConnectionFlag flag) { flags &= ~static_cast<std::uint32_t>(flag); }
};

}  // namespace recio
