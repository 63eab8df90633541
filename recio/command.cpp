// Running a command line: the text goes to the system's command interpreter, in the mode that
// runs one command and ends, and the caller waits until the interpreter has ended. Nothing is
// reported and nothing is flushed: the result only says whether the interpreter ran.
#include <cstdint>
#include <new>
#include <string>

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

}  // namespace recio
