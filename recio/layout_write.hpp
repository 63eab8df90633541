// An output statement's record by its template's layout (record_layout.hpp): the one check that
// a memo of a laid-out record (laid_record.hpp) is the record of the statement's items, and the
// statement's end that copies such a memo or lays the record out and remembers it.
// Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recio/laid_record.hpp"
#include "recio/output_items.hpp"
#include "recio/record.hpp"
#include "recio/record_layout.hpp"

namespace recio {

// True when `memo` is the record `layout` lays out for the `count` real items: laid out by that
// very layout (its identity) for items of the same kinds and bits. Those are the very bytes the
// layout lays out for them, its records being a pure function of the layout and the items.
inline bool memo_holds(const LaidRecord& memo, const RecordLayout& layout, const Item* items, std::size_t count) noexcept {
  return memo.holds(layout.identity(), count, [items](std::size_t k) { return items[k].real; });
}

// Copies a record of `width` bytes (no more than a memo holds) between a memo and the record
// buffer, where `room` bytes lie on the buffer's side. A record this short is copied as the
// memo's whole block where the room allows: one copy of a known size costs less than the call of
// a copy of any size. The bytes past the record are never sent, and are written over later.
inline void copy_record(std::uint8_t* to, const std::uint8_t* from, std::int32_t width, std::int32_t room) noexcept {
  if (room >= LaidRecord::WIDTH)
    std::memcpy(to, from, LaidRecord::WIDTH);
  else
    std::memcpy(to, from, static_cast<std::size_t>(width));
}

// Makes `memo` the record `layout` laid out at `record` (`width` bytes, `room` bytes lying
// there) for the items; a record of more items or characters than a memo holds is forgotten.
inline void remember(LaidRecord& memo, const RecordLayout& layout, const Item* items, std::size_t count,
                     const std::uint8_t* record, std::int32_t width, std::int32_t room) noexcept {
  if (!LaidRecord::takes(count, width)) {
    memo.forget();
    return;
  }
  copy_record(memo.bytes(), record, width, room);
  memo.note(layout.identity(), count, [items](std::size_t k) { return items[k].real; });
}

// What `write_by_layout` did: nothing (the statement is not one the layout takes), placed the
// record, or placed it and ended it.
enum class LaidOut : std::uint8_t { not_taken, placed, ended };

// `write_by_layout` for a record that does not fit in the room left in the buffer: the memo
// that holds it, or the record laid out into the last memo, placed as a run of characters,
// full buffers sent on the way, as the walk places them; not taken when no memo can hold it.
LaidOut write_across(const RecordLayout& layout, const Item* items, std::size_t count, LaidRecord& last,
                     const LaidRecord* memo);

// The memo that holds the record of the `count` real items by the layout: the one `offered`
// (laid out ahead), else the `last` one laid out here, else nullptr.
[[gnu::always_inline]] inline const LaidRecord* memo_of(const RecordLayout& layout, const Item* items,
                                                        std::size_t count, const LaidRecord& last,
                                                        const LaidRecord* offered) noexcept {
  if (offered != nullptr && memo_holds(*offered, layout, items, count)) return offered;
  return memo_holds(last, layout, items, count) ? &last : nullptr;
}

// Stores the record (`width` bytes) at `start`, where `room` bytes lie: the `memo`'s copy
// where one holds it, else the record laid out in place and remembered in `last`.
[[gnu::always_inline]] inline void place_record(const RecordLayout& layout, const Item* items, std::size_t count,
                                                LaidRecord& last, const LaidRecord* memo, std::uint8_t* start,
                                                std::int32_t width, std::int32_t room) noexcept {
  if (memo != nullptr) {
    copy_record(start, memo->bytes(), width, room);
    return;
  }
  layout.lay_out([items](std::size_t k) { return items[k].real; }, count, start, start + room);
  remember(last, layout, items, count, start, width, room);
}

// The everyday statement's end: the record of the `count` real items (count within the
// layout's) and its line end placed in one go on `c`, the connection of a file unit just found
// (`find_recent_unit`), where `Record::reserve_whole_line` gave `whole` for the record's `width`
// characters, leaving them as `Record::begin(c)` and `write_by_layout` would: copied from the
// memo that holds it (`memo_of`), or laid out in place and remembered in `last`. A memo's whole
// block is copied: the room there is at least that (`takes_whole_block`, false where no room
// was reserved), and no call of a copy of any size is made, for which the statement's end
// would save its registers.
constexpr bool takes_whole_block(Record::Whole whole) noexcept { return whole.room >= LaidRecord::WIDTH; }
[[gnu::always_inline]] inline void copy_whole_line(Connection& c, Record::Whole whole, std::int32_t width,
                                                   const LaidRecord& memo) noexcept {
  std::memcpy(whole.at, memo.bytes(), LaidRecord::WIDTH);
  output_record().commit_whole_line(c, whole, width);
}
[[gnu::always_inline]] inline void lay_out_whole_line(Connection& c, Record::Whole whole, std::int32_t width,
                                                      const RecordLayout& layout, const Item* items,
                                                      std::size_t count, LaidRecord& last) noexcept {
  place_record(layout, items, count, last, nullptr, whole.at, width, whole.room);
  output_record().commit_whole_line(c, whole, width);
}

// Ends the statement of `count` real items by the layout, on the records begun by
// `Record::begin`: reserves the record (a sequential file's with its line end in one go where
// both fit: `ended`, the record then done as `Record::end(true)` would leave it) and places it
// (`place_record`); a record that does not fit in the room left is placed across buffers.
// Inlined into the statement's end.
[[gnu::always_inline]] inline LaidOut write_by_layout(const RecordLayout& layout, const Item* items,
                                                      std::size_t count, LaidRecord& last,
                                                      const LaidRecord* offered) {
  if (!layout.takes(count)) return LaidOut::not_taken;
  Record& record = output_record();
  const std::int32_t width = layout.width(count);
  std::uint8_t* start = record.reserve_line(width);
  const bool with_line_end = start != nullptr;
  if (!with_line_end) start = record.reserve(width);
  const LaidRecord* memo = memo_of(layout, items, count, last, offered);
  if (start == nullptr) return write_across(layout, items, count, last, memo);
  place_record(layout, items, count, last, memo, start, width, record.room());
  if (with_line_end) {
    record.commit_line(width);
    return LaidOut::ended;
  }
  record.commit(width);
  return LaidOut::placed;
}

}  // namespace recio
