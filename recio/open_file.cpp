// Placeholder until opening files by name lands: every open is refused.
#include "recio/statements.hpp"
#include "recio/termination.hpp"

namespace recio {
std::int32_t open_unit(std::int32_t, const char*, std::int32_t) {
  set_statement_kind(StatementKind::open);
  raise_error(412, "");
}
}  // namespace recio
