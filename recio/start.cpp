// Start-up: every module's state reset, the layer set up on the platform, and the units'
// closing made the exit sequence's handler (the one place that ties the unit table to the
// reports). The program's ways to end the run are in stop.cpp.
#include "recio/start.hpp"

#include <cstdlib>

#include "recio/arithmetic_faults.hpp"
#include "recio/errors.hpp"
#include "recio/free_input.hpp"
#include "recio/platform/platform.hpp"
#include "recio/record.hpp"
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

}  // namespace recio
