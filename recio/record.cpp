#include "recio/record.hpp"

#include <algorithm>

#include "recio/errors.hpp"
#include "recio/units.hpp"

namespace recio {

Record detail::record;

void Record::check_room(std::int64_t more) const {
  if (static_cast<std::int64_t>(written_) + pending_ + more > RECORD_LIMIT) raise_error(error::record_too_long);
}

void Record::place_across(const std::uint8_t* chars, std::int32_t count) {
  Connection& c = *c_;
  std::int32_t left = count;
  std::int64_t n = static_cast<std::int64_t>(pending_) + count;
  written_ += static_cast<std::int32_t>(n);
  while (n > 0) {
    const std::int32_t room = c.last - c.position + 1;
    if (room <= 0) {
      send_buffer(c, c.position);
      continue;
    }
    std::int32_t k;
    if (pending_ > 0) {
      k = std::min(room, pending_);
      fill_blanks(c.buffer.get() + c.position, k, room);
      pending_ -= k;
    } else {
      k = std::min(room, left);
      std::memcpy(c.buffer.get() + c.position, chars + (count - left), static_cast<std::size_t>(k));
      left -= k;
    }
    c.position += k;
    n -= k;
    if (k > 0) c.set(ConnectionFlag::data_pending);
  }
}

// A console record is sent whole, its last part when it crossed the end of the buffer: an
// empty one as one blank, the position of its carriage control.
void Record::send_console_record() {
  Connection& c = *c_;
  std::int32_t n = written_;
  while (n > c.capacity) n -= c.capacity;
  if (n == 0) {  // nothing was placed, so the buffer is empty
    c.buffer.get()[c.position++] = ' ';
    n = 1;
  }
  send_buffer(c, n);
  c.set(ConnectionFlag::after_output);
  c.clear(ConnectionFlag::control_done);
}

}  // namespace recio
