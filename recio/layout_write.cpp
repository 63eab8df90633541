/*
 * Lays a record out into a memo instead of straight into the buffer, either because the buffer
 * lacks the room, the bytes then being put as characters, or ahead of its statement.
 */
#include "recio/layout_write.hpp"

#include "recio/records_ahead.hpp"

namespace recio {

LaidOut write_across(const RecordLayout& layout, const Item* items, std::size_t count, LaidRecord& last,
                     const LaidRecord* memo) {
  const std::int32_t width = layout.width(count);
  if (memo == nullptr) {
    if (!memo_takes(count, width)) return LaidOut::not_taken;
    layout.lay_out([items](std::size_t k) { return real_of(items[k]); }, count, last.bytes, last.bytes + LaidRecord::WIDTH);
    note_memo(last, layout, items, count);
    memo = &last;
  }
  output_record().put(reinterpret_cast<const char*>(memo->bytes), width);
  return LaidOut::placed;
}

void lay_out_ahead(const RecordLayout& layout, const RealBits* items, int count, LaidRecord& out) noexcept {
  // Cleared first and set last: after an early return the memo's identity is 0, so it does not
  // pass for a record laid out here.
  out.layout = 0;
  if (count < 0 || !layout.takes(static_cast<std::size_t>(count))) return;
  const auto n = static_cast<std::size_t>(count);
  if (!memo_takes(n, layout.width(n))) return;
  for (std::size_t k = 0; k < n; ++k) out.items[k] = items[k];
  layout.lay_out([items](std::size_t k) { return items[k]; }, n, out.bytes, out.bytes + LaidRecord::WIDTH);
  out.count = count;
  out.layout = layout.identity();
}

}  // namespace recio
