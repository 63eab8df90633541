// Records laid out ahead, on other threads: the program's interface to them. Beside the
// statements (statements.hpp), for a program that computes its rows on threads of its own.
//
// The record of an output statement whose template takes the layer's planned path (texts,
// blanks and F fields only) and whose items are all reals is a pure function of the template
// and the items' kinds and bits. Any thread may lay such a record out ahead by a plan made from
// the template; the main thread offers it to the layer, and a statement on the same template
// (the one the plan was made from, still kept) with items of the same kinds and bits copies
// those bytes in place of editing its own. Every other statement edits its record as ever; the
// writes, their order and size, and every report stay the statements' own.
#pragma once

#include <cstdint>

#include "recio/laid_record.hpp"

namespace recio {

// The plan a record is laid out ahead by (internal to the layer).
struct RecordPlan;

// The plan of the output template `format` (as `begin_write` takes it), or nullptr when its
// records take no plan or there is no memory for one. Main thread only, between statements; the
// plan is read-only from then on, and may be used on any thread until `free_record_plan`.
RecordPlan* make_record_plan(const char* format, std::int32_t length) noexcept;
void free_record_plan(RecordPlan* plan) noexcept;

// Lays out in `out` the record of the `count` items by `plan`; `out.plan` is 0 when that record
// is not one laid out ahead (more items or characters than a LaidRecord holds, or more items than
// the template's fields). Pure: any thread, no state of the layer read or written.
void lay_out_ahead(const RecordPlan& plan, const RealValue* items, int count, LaidRecord& out) noexcept;

// Offers `laid` to the next output statements (nullptr: nothing offered), until the next offer.
// The record must stay as it is until then. Main thread only.
void offer_laid_record(const LaidRecord* laid) noexcept;

}  // namespace recio
