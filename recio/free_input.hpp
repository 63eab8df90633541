// Free-form input: the statements `begin_free_read`, `read_int32`, `read_real32`, `end_read`
// (declared in statements.hpp). Internal to the layer.
#pragma once

namespace recio {

// Forgets the free-form read in progress, if any.
void reset_free_read();

}  // namespace recio
