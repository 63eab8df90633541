// Running a command line: the text goes to the system's command interpreter, in the mode that
// runs one command and ends, and the caller waits until the interpreter has ended. Nothing is
// reported and nothing is flushed: the result only says whether the interpreter ran. The
// variables the program gives those commands are kept by the platform until then.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "recio/platform/platform.hpp"
#include "recio/statements.hpp"

namespace recio {

std::int32_t run_command(const char* text, std::int32_t length) {
  if (text == nullptr || length < 0) length = 0;
  while (length > 0 && text[length - 1] == ' ') --length;
  std::string command;
  try {
    command.assign(text == nullptr ? "" : text, static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  int status = 0;
  if (!platform::current().run_interpreter(command, status)) return 0;
  // An exit status of -1 (all bits set) is how the system's command function reports a start
  // that failed after all, so it counts as not started.
  return status == -1 ? 0 : 1;
}

std::int32_t set_command_variable(const char* name, std::int32_t name_length, const char* value,
                                  std::int32_t value_length) {
  if (name == nullptr || name_length <= 0 || value_length < 0 || (value == nullptr && value_length > 0)) return 0;
  const std::string_view name_text(name, static_cast<std::size_t>(name_length));
  const std::string_view value_text(value == nullptr ? "" : value, static_cast<std::size_t>(value_length));
  // The environment holds NAME=value strings ended by a zero byte.
  if (name_text.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return 0;
  if (value_text.find('\0') != std::string_view::npos) return 0;
  try {
    return platform::current().set_command_variable(std::string(name_text), std::string(value_text)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace recio
