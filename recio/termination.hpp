// Run-time errors and the end of the run: the report's bytes (naming the statement kind,
// statement_kind.hpp), the message texts, the floating-point report, the exit sequence and its handlers.
// Internal to the layer.
//
// The bottom of the layer: it depends on the platform and the error numbers alone. A report is
// handed the designation of its unit; the unit table registers its own exit handler; when an
// arithmetic fault is reported is decided in recio/arithmetic_faults.*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recio/platform/platform.hpp"
#include "recio/statement_kind.hpp"

namespace recio {

// Resets the termination state: no statement, no exit handler, no exit under way.
void reset_termination();

bool exit_in_progress();
void set_exit_in_progress();

// Thrown when a report returns because the exit sequence is already under way: whatever was
// being done is abandoned up to the exit sequence, which goes on to its end.
struct Abandoned {};

// Writes the report for run-time error `6000 + code`, discards what is typed ahead on the
// keyboard (the run ends here: none of it may reach the program that reads the keyboard next)
// and ends the process with status 1. `designation` names the unit (ignored for kinds above
// 10); `message` replaces the error's own text when not empty. The first "{}" of the text is
// replaced by `insert` as text from outside is shown (recio/shown_text.hpp), at most
// INSERT_LIMIT characters of it. Returns only during the exit sequence.
void report_run_time_error(int code, StatementKind kind, std::string_view designation,
                           std::string_view message = {}, std::string_view insert = {});
// The report of the statement under way on the unit named `designation` (an open names the
// file being opened). Never returns: during the exit sequence it throws `Abandoned` after the
// report. The units add `raise_error(code)`, which names the current connection.
[[noreturn]] void raise_error(int code, std::string_view designation,
                              std::string_view message = {}, std::string_view insert = {});

// The most characters of an insert a report shows: enough for any number a user types.
inline constexpr std::size_t INSERT_LIMIT = 40;

// What a report says more closely than its number does: the causes with a text of their own.
enum class Cause : std::uint8_t {
  none,
  question,            // the end of the input: the question left without its answer
  too_long,            // a value read longer than the layer keeps
  no_name,             // an open without a file name
  unsupported_device,  // a printer or a serial port by its name
  in_use,              // another process holds the file
  named_pipe,
  socket,
  dangling_link,
  came_and_went,       // another process kept creating and deleting the file at every open
};

// The message text of run-time error `6000 + code`, or of its `cause` where it has one (for
// that code, or for every code the cause may come with).
std::string_view message_text(int code, Cause cause = Cause::none);

// Runs the exit handlers in reverse order of registration, then ends with `status`.
[[noreturn]] void exit_sequence(int status);
void register_exit_handler(void (*handler)());

// Writes untranslated bytes on a standard handle; whether the write succeeds is not examined.
void write_bytes(platform::Handle handle, std::string_view bytes);

// Floating point: the report's kinds of the data model. Only invalid, divide_by_zero and
// overflow are ever reported (they are the faults that trap, or whose flags are tested); the
// others keep their texts and numbers.
enum class FpErrorKind : std::uint8_t {
  invalid,
  denormal,  // never reported: denormals are not a fault here
  divide_by_zero,
  overflow,
  underflow,        // never reported: underflow is silent
  inexact,          // never reported: inexactness is silent
  square_root,      // never reported: the program takes no square root
  stack_overflow,   // never reported: no x87 stack fault is detected
  stack_underflow,  // never reported, as above
};
// The floating-point report of `kind`, and the end of the run.
[[noreturn]] void report_fp_error(FpErrorKind kind);

}  // namespace recio
