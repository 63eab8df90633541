// The kind of statement under way, which a report names: set by every statement as it starts.
// Internal to the layer; the variable is defined with the reports (termination.cpp).
#pragma once

#include <cstdint>

namespace recio {

// The statement under way, as named in a report.
enum class StatementKind : std::int32_t {
  close = 1,
  write = 2,
  open = 6,
  read = 7,
  arithmetic = 15,
  none = 16,
};

namespace detail {
extern StatementKind kind_under_way;  // the statement under way
}  // namespace detail

// Inline: every statement sets its kind twice, and a call around the store cost more than it.
inline StatementKind statement_kind() { return detail::kind_under_way; }
inline void set_statement_kind(StatementKind kind) { detail::kind_under_way = kind; }
}  // namespace recio
