// The bytes of a run-time error report, as every test that meets one expects them.
#pragma once

#include <string>
#include <string_view>

namespace quelt::testing {

// A report on standard error: "run-time error " and `head` (the error number, then ": " and the
// statement with its unit or file when a statement made the error: "F6103: READ(CON)"), and
// `message` on a line of its own after "- ", the whole between line ends.
inline std::string report(std::string_view head, std::string_view message) {
  std::string bytes = "\r\nrun-time error ";
  bytes += head;
  bytes += "\r\n- ";
  bytes += message;
  bytes += "\r\n";
  return bytes;
}

}  // namespace quelt::testing
