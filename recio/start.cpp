// Start-up and the program's ways to end the run (the stop service, its own faults, its exit
// handlers): the one place that knows both the unit table and the reports, and ties them
// together (the units' closing is the exit sequence's handler).
#include "recio/start.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "recio/arithmetic_faults.hpp"
#include "recio/errors.hpp"
#include "recio/free_input.hpp"
#include "recio/platform/platform.hpp"
#include "recio/record.hpp"
#include "recio/shown_text.hpp"
#include "recio/statements.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"
#include "recio/write_statement.hpp"

namespace recio {

void start_layer() {
  reset_termination();
  reset_free_read();
  reset_write_statement();
  output_record().reset();
  init_units();
  init_fp_traps();
  platform::current().clear_fp_status();
  register_exit_handler(close_all_units);
}

namespace {

// The heap must have room at the start for at least this much: what the C++ runtime set aside
// before the program began, for exceptions thrown when the heap is empty (about 72 KiB in the
// GNU runtime), and a little more. Where that reserve could not be had, no exception can be
// thrown once the heap is empty, and a later shortage would end in an abort; with it, every
// shortage of the run ends in the report of no memory.
constexpr std::size_t ROOM_AT_START = std::size_t{96} * 1024;

}  // namespace

void start_process() {
  platform::current().start();
  if (void* room = std::malloc(ROOM_AT_START); room != nullptr) {
    std::free(room);
  } else {
    report_run_time_error(error::no_memory, StatementKind::none, {});
  }
  start_layer();
}

namespace {

// The cause of a write of the program's own text that failed, in the words of the layer's
// reports of the console's writes.
const char* write_fault_text(const platform::Transfer& sent) {
  const int code = sent.fault == platform::Fault::disk_full ? error::disk_full
                   : sent.fault == platform::Fault::access_denied || sent.fault == platform::Fault::lock_violation
                       ? error::write_refused
                       : error::write_failed;
  return message_text(code).data();  // each message is a whole literal, ended by its zero
}

}  // namespace

const char* write_plain(bool on_error, const char* bytes, std::int32_t length) {
  const std::int32_t count = length < 0 ? 0 : length;
  const platform::Transfer sent = platform::current().write_text(
      on_error ? platform::STDERR : platform::STDOUT, reinterpret_cast<const std::uint8_t*>(bytes), count);
  return sent.count < count ? write_fault_text(sent) : nullptr;
}

const char* write_given(bool on_error, const char* bytes, std::int32_t length) {
  // Shown a piece at a time, needing no memory.
  char piece[256];
  std::size_t size = 0;
  const char* fault = nullptr;
  const auto flush = [&] {
    if (size > 0 && fault == nullptr) fault = write_plain(on_error, piece, static_cast<std::int32_t>(size));
    size = 0;
  };
  show_text(std::string_view(bytes, static_cast<std::size_t>(length < 0 ? 0 : length)), [&](char c) {
    piece[size++] = c;
    if (size == sizeof piece) flush();
  });
  flush();
  return fault;
}

void stop_program(const char* message, std::int32_t length) {
  end_console_line();
  static constexpr std::string_view default_message = "Stop - Program terminated.\r\n";
  if (message == nullptr) {
    write_bytes(platform::STDOUT, default_message);
  } else {
    // The message and its line end in one write.
    std::string copy;
    try {
      copy.assign(message, static_cast<std::size_t>(length < 0 ? 0 : length));
      copy += "\r\n";
    } catch (const std::bad_alloc&) {
      report_run_time_error(error::no_memory, StatementKind::none, {});
    }
    write_bytes(platform::STDOUT, copy);
  }
  exit_sequence(0);
}

void fail_program(std::int32_t code, const char* message) {
  report_run_time_error(code, StatementKind::none, {}, message != nullptr ? message : "");
  throw Abandoned{};
}

void at_exit(void (*handler)()) { register_exit_handler(handler); }

}  // namespace recio
