// The console's carriage control: the control bytes that start a record and the late line end
// of the line a record left open.
#include "recio/characters.hpp"
#include "recio/units.hpp"
#include "recio/units_shared.hpp"

namespace recio {

detail::Control detail::carriage_control(std::uint8_t first, bool open_line) {
  static constexpr std::uint8_t cr[] = {CR};
  static constexpr std::uint8_t double_line[] = {CR, LF, CR, LF};
  static constexpr std::uint8_t new_page[] = {CR, LF, 0x0C, CR, 0x20, CR};
  switch (first) {
    case '+':
      return {cr, 1};
    case '0':
      return open_line ? Control{double_line, 4} : Control{double_line, 2};
    case '1':
      return {new_page, 6};
    default:
      return open_line ? Control{CRLF, 2} : Control{CRLF, 0};
  }
}

bool detail::line_end_due(const Connection& c, EndedBy ended_by) {
  if (!c.has(ConnectionFlag::after_output)) return false;
  if (ended_by != EndedBy::nothing && c.line_ended) return false;
  return ended_by != EndedBy::close_or_record || !c.has(ConnectionFlag::control_done);
}

void detail::end_line_late(const Connection& c, platform::Handle handle, EndedBy ended_by) {
  if (line_end_due(c, ended_by)) write_raw(handle, CRLF, 2);
}

void end_console_line() {
  detail::end_line_late(console_output(), platform::STDOUT, detail::EndedBy::nothing);
}

}  // namespace recio
