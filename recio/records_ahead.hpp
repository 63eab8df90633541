// Records laid out ahead, on other threads: the program's interface to them. Beside the
// statements (statements.hpp), for a program that computes its rows on threads of its own.
//
// The record of an output statement whose template has a layout (texts, blanks and F fields
// only) and whose items are all reals is a pure function of the layout and the items' bits. Any
// thread may lay such a record out ahead by the template's layout, the very one the statements
// on that template use, shared with the caller; the main thread offers the record to the
// layer, and a statement by that layout with items of the same kinds and bits copies those
// bytes in place of editing its own (the same check as for the memo of the last record laid
// out). Every other statement edits its record as ever; the writes, their order and size, and
// every report stay the statements' own.
#pragma once

#include <cstdint>

#include "recio/laid_record.hpp"

namespace recio {

// The layout of a template (internal to the layer).
class RecordLayout;

// The layout of the output template `format` (as `begin_write` takes it), shared with the
// caller, or nullptr when the template has no layout or there is no memory for it. Main thread
// only, between statements; read-only from then on, and usable on any thread until the caller's
// share is given back with `release_record_layout` (main thread).
const RecordLayout* share_record_layout(const char* format, std::int32_t length) noexcept;
void release_record_layout(const RecordLayout* layout) noexcept;

// Lays out in `out` the record of the `count` items by `layout`; `out.layout` is 0 when that
// record is not one laid out ahead (more items or characters than a LaidRecord holds, or more
// items than the template's fields). Pure: any thread, no state of the layer read or written.
void lay_out_ahead(const RecordLayout& layout, const RealBits* items, int count, LaidRecord& out) noexcept;

// Offers `laid` to the next output statements (nullptr: nothing offered), until the next offer.
// The record must stay as it is until then. Main thread only.
void offer_laid_record(const LaidRecord* laid) noexcept;

}  // namespace recio
