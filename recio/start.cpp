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

void write_plain(bool on_error, const char* bytes, std::int32_t length) {
  write_bytes(on_error ? platform::STDERR : platform::STDOUT,
              std::string_view(bytes, static_cast<std::size_t>(length < 0 ? 0 : length)));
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
