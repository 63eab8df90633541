// A line typed at a keyboard device, read whole and given out in pieces: what was read lies
// ahead until its line end; the line is cut from the front of it there and given out in pieces
// of at most the count asked for, and what follows waits for the next line. The terminal read
// of POSIX systems and the console read of Windows share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace recio::platform {

struct TypedLine {
  std::string line;        // the line being given out
  std::size_t given = 0;   // how much of it has been given out
  std::string ahead;       // read after it

  bool given_out() const { return given >= line.size(); }

  // Copies the next piece of the line, at most `count` bytes, and gives its size.
  std::int32_t give(std::uint8_t* into, std::int32_t count) {
    const std::size_t n = std::min(static_cast<std::size_t>(count < 0 ? 0 : count), line.size() - given);
    std::memcpy(into, line.data() + given, n);
    given += n;
    return static_cast<std::int32_t>(n);
  }

  // Starts a new line from what lies ahead: up to and including the first byte of `ends` when
  // one is there (true), else all of it (false).
  bool take_ahead(std::string_view ends) {
    const std::size_t end = ahead.find_first_of(ends);
    if (end != std::string::npos) {
      line.append(ahead, 0, end + 1);
      ahead.erase(0, end + 1);
      return true;
    }
    line += ahead;
    ahead.clear();
    return false;
  }

  void clear() {
    line.clear();
    given = 0;
    ahead.clear();
  }
};

}  // namespace recio::platform
