#include "recio/termination.hpp"

#include <cmath>
#include <cstdlib>
#include <csignal>
#include <new>
#include <string>

#include "recio/errors.hpp"
#include "recio/platform/platform.hpp"
#include "recio/statements.hpp"
#include "recio/units.hpp"

namespace recio {
namespace {

constexpr int MAX_EXIT_HANDLERS = 8;

struct Termination {
  StatementKind kind = StatementKind::none;
  bool exit_in_progress = false;
  void (*handlers[MAX_EXIT_HANDLERS])() = {};
  int handler_count = 0;
};

Termination& state() {
  static Termination instance;
  return instance;
}

// Set and read by the trap handler, which may run in the middle of a library call.
volatile std::sig_atomic_t math_function = 0;
volatile std::sig_atomic_t math_fault = -1;

constexpr int EXP_FUNCTION = 34;
constexpr int POW_FUNCTION = 36;

std::string_view statement_text(StatementKind kind) {
  switch (kind) {
    case StatementKind::close:
      return ": CLOSE(";
    case StatementKind::write:
      return ": WRITE(";
    case StatementKind::open:
      return ": OPEN(";
    case StatementKind::read:
      return ": READ(";
    case StatementKind::arithmetic:
      return ": MATH\r\n- ";
    case StatementKind::none:
      return "\r\n- ";
  }
  return "\r\n- ";
}

bool names_a_unit(StatementKind kind) {
  auto k = static_cast<std::int32_t>(kind);
  return k >= 0 && k <= 10;
}

// Writes untranslated bytes; whether the write succeeds is not examined.
void write_bytes(platform::Handle handle, std::string_view bytes) {
  platform::current().write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            static_cast<std::int32_t>(bytes.size()));
}

bool trap_taken(platform::FpKind kind) {
  if (math_function != 0) {
    math_fault = static_cast<std::sig_atomic_t>(kind);
    return true;
  }
  switch (kind) {
    case platform::FpKind::invalid:
      report_fp_error(FpErrorKind::invalid);
    case platform::FpKind::divide_by_zero:
      report_fp_error(FpErrorKind::divide_by_zero);
    case platform::FpKind::overflow:
      report_fp_error(FpErrorKind::overflow);
    case platform::FpKind::other:
      break;
  }
  report_fp_error(FpErrorKind::invalid);
}

// After a library function trapped: the traps are armed again and the error rule applied.
void math_error(const char* function) {
  auto kind = static_cast<platform::FpKind>(math_fault);
  math_fault = -1;
  platform::current().rearm_fp_traps();
  int code = 201;
  const char* condition = "DOMAIN";
  if (kind == platform::FpKind::divide_by_zero) {
    code = 202;
    condition = "SING";
  } else if (kind == platform::FpKind::overflow) {
    code = 203;
    condition = "OVERFLOW";
  }
  std::string message = std::string(function) + ": " + condition + " error";
  report_run_time_error(code, StatementKind::arithmetic, {}, message);
  throw Abandoned{};
}

}  // namespace

void init_termination() {
  state() = Termination{};
  math_function = 0;
  math_fault = -1;
}

StatementKind statement_kind() { return state().kind; }
void set_statement_kind(StatementKind kind) { state().kind = kind; }
bool exit_in_progress() { return state().exit_in_progress; }
void set_exit_in_progress() { state().exit_in_progress = true; }

void register_exit_handler(void (*handler)()) {
  Termination& t = state();
  if (t.handler_count < MAX_EXIT_HANDLERS) t.handlers[t.handler_count++] = handler;
}

void at_exit(void (*handler)()) { register_exit_handler(handler); }

void exit_sequence(int status) {
  Termination& t = state();
  while (t.handler_count > 0) t.handlers[--t.handler_count]();
  platform::current().exit_process(status);
  std::abort();  // a platform's exit never returns
}

void report_run_time_error(int code, StatementKind kind, std::string_view designation,
                           std::string_view message) {
  std::string_view text = message.empty() ? message_text(code) : message;
  try {
    std::string report = "\r\nrun-time error ";
    report += kind == StatementKind::arithmetic ? 'M' : 'F';
    report += std::to_string(6000 + code);
    report += statement_text(kind);
    if (names_a_unit(kind)) {
      report += designation;
      report += text.empty() ? ")\r\n" : ")\r\n- ";
    }
    report += text;
    report += "\r\n";
    write_bytes(platform::STDERR, report);
  } catch (const std::bad_alloc&) {
    // No room to build the report: its pieces go out as they stand.
    write_bytes(platform::STDERR, "\r\nrun-time error F6700\r\n- ");
    write_bytes(platform::STDERR, message_text(error::no_memory));
    write_bytes(platform::STDERR, "\r\n");
  }
  if (!exit_in_progress()) exit_sequence(1);
}

void raise_error(int code) {
  Connection* c = current_connection();
  raise_error(code, c != nullptr ? std::string_view(c->name) : std::string_view());
}

void raise_error(int code, std::string_view designation, std::string_view message) {
  report_run_time_error(code, statement_kind(), designation, message);
  throw Abandoned{};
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

void report_fp_error(FpErrorKind kind) {
  static constexpr struct {
    const char* name;
    int code;
  } kinds[] = {
      {"invalid", 101},        {"denormal", 102},        {"divide by zero", 103},
      {"overflow", 104},       {"underflow", 105},       {"inexact", 106},
      {"square root", 108},    {"stack overflow", 110},  {"stack underflow", 111},
  };
  const auto& k = kinds[static_cast<int>(kind)];
  report_run_time_error(k.code, StatementKind::arithmetic, {}, std::string("floating-point error: ") + k.name);
  throw Abandoned{};
}

void init_fp_traps() { platform::current().arm_fp_traps(trap_taken); }

int current_math_function() { return math_function; }

double math_exp(double x) {
  math_function = EXP_FUNCTION;
  double result = std::exp(x);
  math_function = 0;
  if (math_fault != -1) math_error("exp");
  return result;
}

double math_pow(double x, double y) {
  math_function = POW_FUNCTION;
  double result = std::pow(x, y);
  math_function = 0;
  if (math_fault != -1) math_error("**");
  return result;
}

}  // namespace recio
