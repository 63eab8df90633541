// The items of an output statement, shared by free-form output and the template walk.
// Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace recio {

enum class ItemKind : std::uint8_t { text, single, double_ };

// One item as queued by the statement: a real's bits, or where a text's bytes lie in the
// statement's text store.
struct Item {
  ItemKind kind = ItemKind::text;
  std::uint64_t bits = 0;   // a real item's value
  std::size_t offset = 0;   // a text item's bytes in the text store
  std::int32_t length = 0;
};

}  // namespace recio
