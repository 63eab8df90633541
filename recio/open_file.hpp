// Opening files by name (the statement itself is `open_unit`), and the implicit connection of
// a unit that a read or a write names before any open did. Internal to the layer.
#pragma once

#include <cstdint>

#include "recio/units.hpp"

namespace recio {

namespace detail {
// `connect_implicitly` for a unit that `find_unit` did not find.
Connection& connect_unconnected(std::int32_t unit, Direction direction);
}  // namespace detail

// The connection of `unit` for `direction`, made current, as `find_unit` gives it; a unit
// that is not connected is first connected as an open with a blank name does (the name is
// asked for on the console), and the statement under way carries on as its own kind. Inline:
// every read and write statement names its unit through it.
inline Connection& connect_implicitly(std::int32_t unit, Direction direction) {
  if (Connection* c = find_unit(unit, direction)) return *c;
  return detail::connect_unconnected(unit, direction);
}

}  // namespace recio
