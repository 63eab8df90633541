// The items of an output statement and the placing of their characters into the record under
// construction, shared by free-form output and the template walk. Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/errors.hpp"
#include "recio/units.hpp"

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

// A record may grow to 2^30 positions; one that would grow past them is run-time error 6601.
inline constexpr std::int64_t RECORD_LIMIT = std::int64_t{1} << 30;

inline void check_room(std::int64_t more) {
  const RecordState& r = record_state();
  if (static_cast<std::int64_t>(r.written_length) + r.pending_blanks + more > RECORD_LIMIT)
    raise_error(error::record_too_long);
}

// Adds `n` blanks in front of the next characters placed.
inline void add_pending(std::int64_t n) {
  check_room(n);
  record_state().pending_blanks += static_cast<std::int32_t>(n);
}

inline void drop_pending() { record_state().pending_blanks = 0; }

// Places `count` characters (after the pending blanks) into the record.
inline void put(const char* chars, std::int64_t count) {
  check_room(count);
  put_chars(reinterpret_cast<const std::uint8_t*>(chars), static_cast<std::int32_t>(count));
}

}  // namespace recio
