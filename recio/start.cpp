// Start-up and the stop service: the one place that knows both the unit table and the
// reports, and ties them together (the units' closing is the exit sequence's handler).
#include "recio/start.hpp"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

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

void start_process() {
  platform::current().start();
  start_layer();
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


}  // namespace recio
