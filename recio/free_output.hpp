// Free-form output: the items of a statement without a template, laid out into records of
// 79 positions. Internal to the layer.
#pragma once

#include <cstddef>

#include "recio/output_items.hpp"

namespace recio {

// Lays out `count` items (texts in `texts`) into the current connection's records, from the
// record begun by the statement; the statement ends the last record itself.
void free_form_output(const Item* items, std::size_t count, const char* texts);

}  // namespace recio
