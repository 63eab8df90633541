// Output statements: `begin_write`, the items, `end_write` (declared in statements.hpp).
// Internal to the layer.
#pragma once

namespace recio {

// Forgets the output statement in progress, if any: no items, no template.
void reset_write_statement();

}  // namespace recio
