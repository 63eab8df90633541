// The devices: a connection's buffer sent to its device and filled from it, the first output's
// cut of an old file, and the input records read from the buffer.
#include <algorithm>
#include <string>
#include <string_view>

#include "recio/characters.hpp"
#include "recio/errors.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"
#include "recio/units_shared.hpp"

namespace recio {

using detail::carriage_control;
using detail::Control;
using detail::end_line_late;
using detail::EndedBy;
using detail::line_end_due;
using detail::output_handle;
using detail::report_write_fault;
using detail::write_raw;

void detail::report_write_fault(const Connection& c, platform::Fault fault) {
  if (fault == platform::Fault::disk_full) raise_error(error::disk_full);
  if (fault == platform::Fault::access_denied || fault == platform::Fault::lock_violation)
    raise_error(error::write_refused);
  if (c.kind != ConnectionKind::console) raise_error(error::write_failed);
}

namespace {

detail::Units& state = detail::units;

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

// Keeps the text of a record the screen shows, for the report of an input that ends unanswered.
void note_question(const std::uint8_t* text, std::int32_t count) {
  std::string_view shown(reinterpret_cast<const char*>(text), static_cast<std::size_t>(count < 0 ? 0 : count));
  const std::size_t first = shown.find_first_not_of(' ');
  shown = first == std::string_view::npos ? std::string_view() : shown.substr(first, shown.find_last_not_of(' ') - first + 1);
  state.question_length = std::min(shown.size(), sizeof state.question);
  std::copy_n(shown.begin(), state.question_length, state.question);
}

// The end of the input met by a read: on the console the report names the question waiting.
[[noreturn]] void raise_end_of_input(const Connection& c) {
  if (c.kind == ConnectionKind::console && state.question_length > 0) {
    raise_error(error::end_of_file, c.name, message_text(error::end_of_file, Cause::question),
                std::string_view(state.question, state.question_length));
  }
  raise_error(error::end_of_file);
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
    raise_end_of_input(c);
  }
  if (n < c.capacity && c.buffer.get()[n - 1] != LF) {
    c.buffer.get()[n] = LF;
    c.last = n;
  }
  if (c.kind == ConnectionKind::console) {
    if (n == c.capacity && c.buffer.get()[n - 1] != LF && reads_a_console(c)) raise_error(error::console_line_too_long);
    if (n >= 3 && c.buffer.get()[n - 3] == CTRL_Z) {
      c.set(ConnectionFlag::eof_seen);
      raise_end_of_input(c);
    }
  }
}

}  // namespace

void send_buffer(Connection& c, std::int32_t n) {
  const platform::Handle handle = output_handle(c);
  std::int32_t asked = n;
  platform::Transfer sent{};
  if (c.kind == ConnectionKind::console && !c.has(ConnectionFlag::control_done)) {
    if (c.carriage == CarriageControl::first_char) {
      Control control = carriage_control(n > 0 ? c.buffer.get()[0] : ' ', line_end_due(c, EndedBy::close));
      write_raw(handle, control.bytes, control.count);
      asked = n - 1;
      if (handle == platform::STDOUT) note_question(c.buffer.get() + 1, asked);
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

}  // namespace recio
