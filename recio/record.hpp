// The record under construction: the output record an output statement builds in its
// connection's buffer, its length and the blanks waiting in front of the next characters (kept
// by record_length.hpp), and the end of a record with its line end. Every output statement
// builds its records through this module alone; the unit table (units.hpp) sends the full
// buffers to the device.
//
// The everyday operations are inline below: a field's few bytes cost less than a call.
// Internal to the layer.
#pragma once

#include <cstdint>
#include <cstring>

#include "recio/characters.hpp"
#include "recio/connection.hpp"
#include "recio/record_length.hpp"
#include "recio/units.hpp"

namespace recio {

// A record may grow to 2^30 positions; one that would grow past them is run-time error 6601.
inline constexpr std::int64_t RECORD_LIMIT = std::int64_t{1} << 30;

class Record {
 public:
  // Forgets any record: the state of a layer just set up.
  void reset() noexcept {
    c_ = nullptr;
    line_.clear();
  }

  // Starts an output statement's records on `c`, the current connection (`find_unit`'s).
  // Inline: every output statement begins so, on the connection just found.
  void begin(Connection& c) {
    c_ = &c;
    line_.clear();
    start_output();
  }

  // Ends the statement's last record: its line end is written (with `line_end` false a
  // sequential file's record stays open for the next statement to go on in) and the
  // connection's line counts as written to again.
  void end(bool line_end) {
    if (line_end || c_->kind != ConnectionKind::sequential_formatted)
      end_record();
    else
      line_.restart();  // the record goes on at the next statement
    line_.drop_blanks();
    c_->line_ended = false;
  }

  // Ends the record under way: a file's record with its line end, a console record sent with
  // its carriage control.
  void end_record() {
    if (c_->kind == ConnectionKind::sequential_formatted) {
      place(CRLF, sizeof CRLF);
    } else if (c_->kind == ConnectionKind::console) {
      send_console_record();
    }
    line_.restart();
  }

  // The characters placed in the record so far, and the column (from 0) the next one takes.
  std::int32_t length() const noexcept { return line_.length(); }
  std::int64_t column() const noexcept { return line_.column(); }
  std::int32_t blanks() const noexcept { return line_.blanks(); }

  // Raises 6601 when `more` positions would grow the record past RECORD_LIMIT.
  void check_room(std::int64_t more) const;

  // Adds `n` blanks in front of the next characters placed; `drop_blanks` forgets them, and
  // `place_blanks` places them now.
  void add_blanks(std::int64_t n) {
    check_room(n);
    line_.add_blanks(static_cast<std::int32_t>(n));
  }
  void drop_blanks() noexcept { line_.drop_blanks(); }
  void place_blanks() { place(reinterpret_cast<const std::uint8_t*>(" "), 0); }

  // Moves to column `target` (from 0). Positions that already hold characters may have been
  // sent to the device, so a move to the left stops at the end of the characters placed so
  // far: the next character is appended there.
  void tab_to(std::int64_t target) {
    line_.drop_blanks();
    if (target > line_.length()) add_blanks(target - line_.length());
  }

  // Places `count` characters (after the pending blanks) into the record.
  void put(const char* chars, std::int64_t count) {
    check_room(count);
    place(reinterpret_cast<const std::uint8_t*>(chars), static_cast<std::int32_t>(count));
  }

  // In-place editing: where `count` characters go straight into the record, when no blanks
  // are pending and they fit in the room left in the buffer; nullptr otherwise (`put` then
  // places them, sending full buffers on the way). The caller stores the `count` characters
  // there, and may write over the rest of the `room()` bytes from there, then calls
  // `commit(count)`, which leaves the record as `put` of them would.
  std::uint8_t* reserve(std::int32_t count) noexcept {
    if (line_.blanks() != 0 || count < 0 || count > room()) return nullptr;
    return c_->buffer.get() + c_->position;
  }
  std::int32_t room() const noexcept { return c_->last - c_->position + 1; }
  void commit(std::int32_t count) noexcept {
    c_->position += count;
    line_.append(count);  // no blanks wait: reserve saw to it
    if (count > 0) c_->set(ConnectionFlag::data_pending);
  }
  // The same for a whole record and its line end: where a sequential file's record of `count`
  // characters goes, when nothing is placed in it yet and it fits with its line end in the room
  // left; nullptr otherwise. `commit_line(count)` stores the line end behind the `count`
  // characters and leaves the record as `commit(count)` and `end(true)` would. (Output has begun
  // on the connection: `begin` saw to it.)
  std::uint8_t* reserve_line(std::int32_t count) noexcept {
    return line_.empty() ? reserve_whole_line(*c_, count).at : nullptr;
  }
  void commit_line(std::int32_t count) noexcept { commit_whole_line(*c_, whole_line_taken(*c_), count); }

  // A statement's one record of `count` characters and its line end in one go, on `c`, the
  // connection just found and made the current one: where the characters go (`room` bytes
  // lying there), when `c` is a sequential file on which output has begun and both fit in the
  // room left; `at` nullptr and `room` 0 otherwise (the statement then begins its records as
  // any other).
  // `commit_whole_line(c, wide)` stores the line end behind them and leaves the record and
  // the connection as `begin(c)`, `reserve_line(count)` and `commit_line(count)` would.
  // Everything is read from `c` before the caller stores the characters, and written after
  // them: a store of characters may alias any field of the connection.
  struct Whole {
    std::uint8_t* at = nullptr;
    std::int32_t position = 0;  // the connection's, where the record starts
    std::int32_t room = 0;
  };
  static Whole reserve_whole_line(const Connection& c, std::int32_t count) noexcept {
    const std::int32_t room = c.capacity - c.position;  // the output's last position is the buffer's
    if (c.kind != ConnectionKind::sequential_formatted || !c.has(ConnectionFlag::after_output) || count < 0 ||
        count > room - static_cast<std::int32_t>(sizeof CRLF))
      return {};
    return {c.buffer.get() + c.position, c.position, room};
  }
  // `reserve_whole_line` again, for a record it took just now on `c`, where nothing has changed
  // the connection since: where the characters go, without the checks.
  static Whole whole_line_taken(const Connection& c) noexcept {
    return {c.buffer.get() + c.position, c.position, c.capacity - c.position};
  }
  void commit_whole_line(Connection& c, Whole whole, std::int32_t count) noexcept {
    std::memcpy(whole.at + count, CRLF, sizeof CRLF);
    c.last = c.capacity - 1;
    c.position = whole.position + count + static_cast<std::int32_t>(sizeof CRLF);
    c.set(ConnectionFlag::data_pending);
    c.line_ended = false;
    c_ = &c;
    line_.clear();
  }

 private:
  Connection* c_ = nullptr;
  RecordLength line_;  // the characters placed in the record, and the blanks waiting

  // Places the pending blanks and `count` characters. The everyday case, where they fit in the
  // room left in the buffer, is done here; a field's few bytes are stored one by one, since a
  // call of memcpy costs more.
  void place(const std::uint8_t* chars, std::int32_t count) {
    Connection& c = *c_;
    const std::int64_t fits = static_cast<std::int64_t>(line_.blanks()) + count;
    const std::int32_t room_left = c.last - c.position + 1;
    if (line_.blanks() >= 0 && count >= 0 && fits > 0 && fits <= room_left) {
      std::uint8_t* at = c.buffer.get() + c.position;
      if (line_.blanks() > 0) {
        fill_blanks(at, line_.blanks(), room_left);
        at += line_.blanks();
      }
      if (count > 16) {
        std::memcpy(at, chars, static_cast<std::size_t>(count));
      } else {
        for (std::int32_t i = 0; i < count; ++i) at[i] = chars[i];
      }
      c.position += static_cast<std::int32_t>(fits);
      line_.place(count);
      c.set(ConnectionFlag::data_pending);
      return;
    }
    place_across(chars, count);
  }
  // The same for characters that do not fit: full buffers are sent on the way.
  void place_across(const std::uint8_t* chars, std::int32_t count);
  void send_console_record();
};

namespace detail {
extern Record record;
}  // namespace detail

// The record under construction.
inline Record& output_record() { return detail::record; }

// An output statement's records, for the statements that write whole texts: `begin_output`
// starts them on `c`, `put_chars` places characters, `end_output` ends the last record (see
// Record).
inline void begin_output(Connection& c) { output_record().begin(c); }
inline void put_chars(const std::uint8_t* chars, std::int32_t count) {
  output_record().put(reinterpret_cast<const char*>(chars), count);
}
inline void end_output(bool line_end) { output_record().end(line_end); }

}  // namespace recio
