// Output statements: `begin_write` takes the template, the items are queued, and `end_write`
// lays them out into records: free-form (free_output.hpp), by the template's layout where it
// takes them (layout_write.hpp), else by the template walk (template_walk.hpp).
#include "recio/write_statement.hpp"

#include "recio/errors.hpp"
#include "recio/fixed_point.hpp"
#include "recio/free_output.hpp"
#include "recio/layout_write.hpp"
#include "recio/open_file.hpp"
#include "recio/output_items.hpp"
#include "recio/record.hpp"
#include "recio/records_ahead.hpp"
#include "recio/small_array.hpp"
#include "recio/statements.hpp"
#include "recio/template_cache.hpp"
#include "recio/template_walk.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"

namespace recio {
namespace {

struct WriteStatement {
  std::int32_t unit = 0;
  TemplateUse format;  // no typed form: free-form output
  // The layout that lays out the statement's record: its template's, while no text item is
  // queued (a text is walked); nullptr otherwise.
  const RecordLayout* laid_by = nullptr;
  SmallArray<Item, 16> items;
  SmallArray<char, 512> texts;
  TemplateCache templates;
  const LaidRecord* laid = nullptr;  // the record offered, laid out ahead
};

// The output statement in progress, from begin_write to end_write, and the templates kept.
WriteStatement state;

// Inlined into each item's call: the call of a function around one store cost as much as the store.
[[gnu::always_inline]] inline void queue(const Item& item) {
  if (!state.items.push(item)) [[unlikely]]
    raise_error(error::no_memory);
}

// A real item, set in its place in the queue: a copy of an item built beside it cost as much
// as the stores, and so did its kind taken from a copy of the value's RealBits. A text's place
// is read only for a text item, and is left as it lies.
[[gnu::always_inline]] inline void queue_real(std::uint64_t bits, bool single) {
  const bool queued = state.items.push_filled([bits, single](Item& item) {
    item.real.bits = bits;
    item.real.single = single;
    item.text = false;
  });
  if (!queued) [[unlikely]]
    raise_error(error::no_memory);
}

// Every other statement's end: its records begun on the unit's connection (connected now where
// it was not), laid out free-form, by the layout or by the template walk, and ended.
[[gnu::noinline]] std::int32_t end_write_by_steps(WriteStatement& st) {
  Record& record = output_record();
  record.begin(connect_implicitly(st.unit, Direction::output));
  bool line_end = true;
  const Item* items = st.items.data();
  const std::size_t count = st.items.size();
  LaidOut laid_out = LaidOut::not_taken;
  if (st.format.parts == nullptr) {
    free_form_output(items, count, st.texts.data());
  } else {
    if (st.laid_by != nullptr) laid_out = write_by_layout(*st.laid_by, items, count, st.templates.last(), st.laid);
    if (laid_out == LaidOut::not_taken) line_end = write_by_template(*st.format.parts, items, count, st.texts.data());
  }
  if (laid_out != LaidOut::ended) record.end(line_end);
  st.texts.clear();  // texts are queued only by statements that end here
  return 0;
}

// `end_by_laying_out` for a record that is not short, or wider than a memo holds.
[[gnu::noinline]] std::int32_t end_by_laying_out_in_place(Connection& c) {
  const WriteStatement& st = state;
  const std::size_t count = st.items.size();
  const std::int32_t width = st.laid_by->width(count);
  lay_out_whole_line(c, Record::whole_line_taken(c), width, *st.laid_by, st.items.data(), count,
                     state.templates.last());
  return 0;
}

// The everyday statement's end where no memo holds its record, on `c`, found and taken as
// `end_write` found it (at least a memo's block of room): the record laid out. Out of line, so
// that a statement whose record is copied saves no register; it takes the statement from
// `state` again. A short record of few items, the everyday one, is laid out into the memo of
// the last record and copied from there, so that across the fields' editing only the items and
// the memo's fixed place are kept; any other is laid out in place.
[[gnu::noinline]] std::int32_t end_by_laying_out(Connection& c) {
  const WriteStatement& st = state;
  const RecordLayout& layout = *st.laid_by;
  const std::size_t count = st.items.size();
  const std::int32_t width = layout.width(count);
  const Item* items = st.items.data();
  LaidRecord& last = state.templates.last();
  const auto real = [items](std::size_t k) { return items[k].real; };
  if (layout.short_records() && LaidRecord::takes(count, width)) {
    static_assert(LaidRecord::WIDTH >= RecordLayout::IMAGE_BLOCK, "a memo holds a short record's block");
    layout.lay_out_short(real, count, last.bytes());
    last.note(layout.identity(), count, real);
    copy_whole_line(c, Record::whole_line_taken(c), width, last);
    return 0;
  }
  return end_by_laying_out_in_place(c);
}

// `begin_write`'s template when it is not the one met last at the same place.
[[gnu::noinline]] std::int32_t begin_on_template(WriteStatement& st, const char* format, std::int32_t length) {
  st.format = st.templates.use(format, length);
  st.laid_by = st.format.layout;
  return 0;
}

}  // namespace

void reset_write_statement() {
  state.unit = 0;
  state.laid_by = nullptr;
  state.format = {};
  state.items.clear();
  state.texts.clear();
  state.templates.clear();
  state.laid = nullptr;
}

const RecordLayout* share_record_layout(const char* format, std::int32_t length) noexcept {
  if (format == nullptr) return nullptr;
  return state.templates.share_layout(format, length);
}

void release_record_layout(const RecordLayout* layout) noexcept { RecordLayout::release(layout); }

void offer_laid_record(const LaidRecord* laid) noexcept { state.laid = laid; }

// Each statement's items start empty here: the statement's end leaves them as they lay. (The
// texts are emptied at the end of a statement that queued any; a text item's place is counted
// from where it starts, so texts left by a statement that never ended are only passed over.)
// The everyday statement's template, met last at the same place among the program's constants,
// is taken at once; any other is looked for out of line.
std::int32_t begin_write(std::int32_t unit, const char* format, std::int32_t length) {
  set_statement_kind(StatementKind::write);
  WriteStatement& st = state;
  st.unit = unit;
  st.items.clear();
  if (format != nullptr) {
    if (const TemplateUse* kept = st.templates.kept(format, length)) {
      st.format = *kept;
      st.laid_by = kept->layout;
      return 0;
    }
    return begin_on_template(st, format, length);
  }
  st.format = {};
  st.laid_by = nullptr;
  return 0;
}

std::int32_t put_text(const char* bytes, std::int32_t length) {
  WriteStatement& st = state;
  Item item;
  item.text = true;
  item.offset = st.texts.size();
  item.length = length > 0 && bytes != nullptr ? length : 0;
  if (!st.texts.append(bytes, static_cast<std::size_t>(item.length))) raise_error(error::no_memory);
  st.laid_by = nullptr;
  queue(item);
  return 0;
}

std::int32_t put_single(float value) {
  const RealBits real = real_bits(value);
  queue_real(real.bits, real.single);
  return 0;
}

std::int32_t put_double(double value) {
  const RealBits real = real_bits(value);
  queue_real(real.bits, real.single);
  return 0;
}

std::int32_t end_write() {
  WriteStatement& st = state;
  set_statement_kind(StatementKind::write);
  // The everyday statement: real items by its template's layout, no more than a memo holds,
  // on a file unit found last time, its one record placed whole with its line end.
  const RecordLayout* layout = st.laid_by;
  const std::size_t count = st.items.size();
  if (layout != nullptr && count <= static_cast<std::size_t>(LaidRecord::MOST_ITEMS) && layout->takes(count)) {
    // The unit's connection as `find_unit` finds it: one on the console's name, which it passes
    // over, `reserve_whole_line` leaves out.
    if (const Slot* slot = detail::recent_slot(st.unit); slot != nullptr) {
      Connection* c = slot->connection.get();
      const std::int32_t width = layout->width(count);
      if (const Record::Whole whole = Record::reserve_whole_line(*c, width); takes_whole_block(whole)) {
        detail::units.current = c;
        const Item* items = st.items.data();
        LaidRecord& last = st.templates.last();
        if (const LaidRecord* memo = memo_of(*layout, items, count, last, st.laid)) {
          copy_whole_line(*c, whole, width, *memo);
          return 0;
        }
        return end_by_laying_out(*c);
      }
    }
  }
  return end_write_by_steps(st);
}

}  // namespace recio
