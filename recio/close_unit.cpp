// close_unit: a connection closed (its pending output sent, a console line ended, the file
// closed and its slot freed), one unit at a time and every unit at the exit.
#include "recio/statements.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"
#include "recio/units_shared.hpp"

namespace recio {
namespace {

detail::Units& state = detail::units;

}  // namespace

using detail::console_in;
using detail::console_out;
using detail::end_line_late;
using detail::EndedBy;
using detail::output_handle;

void close_connection(Connection& c) {
  detail::Units& l = state;
  if (c.has(ConnectionFlag::after_output)) {
    if (c.default_disposition != Disposition::del && c.has(ConnectionFlag::data_pending)) send_buffer(c, c.position);
    if (c.kind == ConnectionKind::console) {
      end_line_late(c, output_handle(c), EndedBy::nothing);
      c.line_ended = true;
      c.clear(ConnectionFlag::after_output);
    } else if (c.default_disposition != Disposition::del) {
      c.clear(ConnectionFlag::after_output);
    }
  }
  if (c.handle > platform::STDERR) platform::current().close(c.handle);
  for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
    Slot& slot = l.table.slots[s];
    if (slot.connection.get() != &c) continue;
    if (l.current == &c) l.current = nullptr;
    slot.unit = DEFAULT_UNIT;
    slot.connection.reset();
    return;
  }
}

std::int32_t close_unit(std::int32_t unit) {
  set_statement_kind(StatementKind::close);
  Connection* c = find_unit(unit, Direction::output);
  if (c == nullptr) return 0;
  close_connection(*c);
  // A unit opened on the console's name keeps a slot of its own, which the console
  // connections serve: the close frees it too.
  if (Slot* slot = slot_of(unit); slot != nullptr && slot->connection->has(ConnectionFlag::console_by_name)) {
    slot->unit = DEFAULT_UNIT;
    slot->connection.reset();
  }
  return 0;
}

void close_all_units() {
  if (exit_in_progress()) return;
  set_exit_in_progress();
  set_statement_kind(StatementKind::close);
  detail::Units& l = state;
  try {
    for (int s = FIRST_FILE_SLOT; s <= LAST_FILE_SLOT; ++s) {
      Slot& slot = l.table.slots[s];
      if (!slot.connection) continue;
      l.current = slot.connection.get();
      close_connection(*slot.connection);
    }
  } catch (const Abandoned&) {
    // The report is written; the remaining closes are given up.
  }
  Connection& out = console_out() != nullptr ? *console_out() : console_in();
  if (console_out() == nullptr) out.handle = platform::STDOUT;
  end_line_late(out, out.handle, EndedBy::close);
  l.current = nullptr;
  for (int s : {CONSOLE_IN_SLOT, CONSOLE_OUT_SLOT}) {
    if (l.table.slots[s].connection) l.table.slots[s].connection->buffer.reset();
  }
}

}  // namespace recio
