// Output statements: the queue of items, and the walk of a compiled template that lays the
// items out into records (free-form output is free_output.cpp's).
//
// Codes the program itself never uses act as follows:
// - kP sets the scale factor for later F fields; SP turns the plus sign on, S and SS off;
//   BN and BZ (input only) do nothing; the colon, the slash and nX/TRn as usual.
// - Tn moves to column n and TLn n columns left. Positions that already hold characters may
//   have been sent to the device, so a move to the left stops at the end of the characters
//   placed so far: the next character is appended there.
// - "$" and "\" leave the statement's last record without its line end on a file, so that the
//   next statement goes on in the same line. A console record's line end is written only in
//   front of the next record, by the record layer, so there the record ends as usual.
// - Data fields: F edits real items, A edits text items (Aw: the leftmost w characters, or
//   right-justified in w positions; A: the text as it stands). Any other pairing of item and
//   field (a real item at I, L, A, D, E, G, Z, B, O, Q, EN or ES; a text at anything but A)
//   is run-time error 6206.
//
// Limits that keep any template safe: a field text longer than the 520-character editing
// buffer is written as w asterisks, like a value too wide for its field; a record that would
// grow past 2^30 positions is run-time error 6601; reaching the end of the template again
// with an item waiting and no data field met since the last reuse is 6206 (the reuse would
// otherwise never end).
#include "recio/write_statement.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "recio/errors.hpp"
#include "recio/fixed_point.hpp"
#include "recio/free_output.hpp"
#include "recio/open_file.hpp"
#include "recio/statements.hpp"
#include "recio/template_compiler.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"

namespace recio {
namespace {

constexpr int MAX_GROUPS = 16;

// A growable array that keeps its first N elements in place, so that an everyday statement
// never touches the heap.
template <typename T, std::size_t N>
class SmallArray {
 public:
  std::size_t size() const { return size_; }
  T* data() { return spill_.empty() ? fixed_ : spill_.data(); }
  void clear() {
    size_ = 0;
    spill_.clear();
  }
  void append(const T* from, std::size_t count) {
    if (size_ + count <= N && spill_.empty()) {
      std::copy(from, from + count, fixed_ + size_);
    } else {
      if (spill_.empty()) spill_.assign(fixed_, fixed_ + size_);
      spill_.insert(spill_.end(), from, from + count);
    }
    size_ += count;
  }

 private:
  T fixed_[N] = {};
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

struct WriteStatement {
  std::int32_t unit = 0;
  bool free_form = true;
  CompiledTemplate compiled;
  SmallArray<Item, 16> items;
  SmallArray<char, 512> texts;
};

// The output statement in progress, from begin_write to end_write.
WriteStatement state;

void put_asterisks(std::int64_t count) {
  static constexpr char stars[] = "****************************************************************";
  check_room(count);
  constexpr std::int64_t chunk = sizeof stars - 1;
  for (; count > 0; count -= chunk) put(stars, std::min(count, chunk));
}

// Places a field text of `length` characters right-justified in `width` positions.
void put_field(const char* text, std::int64_t length, std::int64_t width) {
  if (length > width || length > EDIT_BUFFER) {
    put_asterisks(width);
    return;
  }
  add_pending(width - length);
  put(text, length);
}

// ---- The template walk.

struct Field {
  ElementKind kind = ElementKind::f;
  std::int32_t w = 0, d = 1, e = 2;
  std::int32_t repeat_left = 0;
  bool active = false;
  bool sized = false;  // a width was given
};

class Walk {
 public:
  explicit Walk(const CompiledTemplate& t) : t_(t.data()), size_(t.size()) {}

  Field field;
  std::int32_t scale = 0;
  bool plus = false;
  bool no_line_end = false;

  // Moves to the data field for the next item (`waiting`), placing text and positions on the
  // way. Returns true when a data field is current for the waiting item.
  bool advance(bool waiting) {
    if (field.active && --field.repeat_left > 0) return waiting;
    for (;;) {
      Element e;
      if (!decode_element(t_, size_, pos_, e)) {  // never from the compiler; ends the template safely
        drop_pending();
        return false;
      }
      pos_ = e.next;
      switch (e.kind) {
        case ElementKind::text:
          put(reinterpret_cast<const char*>(e.chars), e.count);
          break;
        case ElementKind::x:
          add_pending(e.param[0]);
          break;
        case ElementKind::t:
          tab_to(static_cast<std::int64_t>(e.param[0]) - 1);
          break;
        case ElementKind::tl: {
          const RecordState& r = record_state();
          tab_to(static_cast<std::int64_t>(r.written_length) + r.pending_blanks - e.param[0]);
          break;
        }
        case ElementKind::group:
          if (depth_ == MAX_GROUPS) return false;
          groups_[depth_++] = {pos_, e.has_count ? e.count : 1};
          break;
        case ElementKind::group_end:
          if (depth_ > 0) {
            if (--groups_[depth_ - 1].passes > 0)
              pos_ = groups_[depth_ - 1].start;
            else
              --depth_;
          }
          break;
        case ElementKind::a:
        case ElementKind::l:
        case ElementKind::i:
        case ElementKind::d:
        case ElementKind::e:
        case ElementKind::f:
        case ElementKind::g:
        case ElementKind::z:
        case ElementKind::extended:
          field = {e.kind, e.param[0], e.param[1], e.param[2], e.has_count ? e.count : 0, true, e.params > 0};
          data_seen_ = true;
          if (waiting) return true;
          drop_pending();
          return false;
        case ElementKind::end:
          drop_pending();
          if (!waiting || e.extra == 0 || !data_seen_ || e.extra > e.at + 1) return false;
          pos_ = e.at + 1 - e.extra;
          end_record();
          data_seen_ = false;
          break;
        case ElementKind::slash:
          for (std::int64_t n = e.has_count ? e.count : 1; n > 0; --n) {
            drop_pending();
            end_record();
          }
          break;
        case ElementKind::colon:
          if (!waiting) {
            drop_pending();
            return false;
          }
          break;
        case ElementKind::error:
          raise_error(e.extra);
        case ElementKind::scale:
          scale = e.param[0];
          break;
        case ElementKind::sp:
          plus = true;
          break;
        case ElementKind::s:
          plus = false;
          break;
        case ElementKind::no_advance:
          no_line_end = true;
          break;
        default:  // BN, BZ: input only
          break;
      }
    }
  }

 private:
  struct Group {
    std::size_t start;
    std::int32_t passes;
  };
  const std::uint8_t* t_;
  std::size_t size_;
  std::size_t pos_ = 0;
  Group groups_[MAX_GROUPS];  // only the entries below depth_ are ever read
  int depth_ = 0;
  bool data_seen_ = false;

  static void end_record() { end_output_record(); }

  // Moves to column `target` (from 0) of the record; see the file comment for moves left.
  static void tab_to(std::int64_t target) {
    RecordState& r = record_state();
    if (target <= r.written_length) {
      r.pending_blanks = 0;
      return;
    }
    r.pending_blanks = 0;
    add_pending(target - r.written_length);
  }
};

// Edits one item with the current data field.
void edit(WriteStatement& st, const Item& item, const Walk& walk) {
  const Field& f = walk.field;
  if (item.kind == ItemKind::text) {
    if (f.kind != ElementKind::a) raise_error(error::no_field_for_item);
    const char* text = st.texts.data() + item.offset;
    const std::int64_t width = f.sized ? f.w : item.length;
    if (item.length >= width) {
      put(text, width);
    } else {
      add_pending(width - item.length);
      put(text, item.length);
    }
    return;
  }
  if (f.kind != ElementKind::f) raise_error(error::no_field_for_item);
  char text[EDIT_BUFFER];
  const std::int64_t length =
      edit_fixed({item.bits, item.kind == ItemKind::single}, f.w, f.d, walk.scale, walk.plus, text, EDIT_BUFFER);
  put_field(text, length, f.w < 0 ? 0 : f.w);
}

// Lays the items out by the template; false when the last record is to stay without its line
// end.
bool template_output(WriteStatement& st) {
  Walk walk(st.compiled);
  Item* items = st.items.data();
  for (std::size_t k = 0; k < st.items.size(); ++k) {
    if (!walk.advance(true)) raise_error(error::no_field_for_item);
    edit(st, items[k], walk);
  }
  walk.advance(false);
  return !walk.no_line_end;
}

void queue(const Item& item) {
  try {
    state.items.append(&item, 1);
  } catch (const std::bad_alloc&) {
    raise_error(error::no_memory);
  }
}

}  // namespace

void reset_write_statement() {
  state.unit = 0;
  state.free_form = true;
  state.compiled.clear();
  state.items.clear();
  state.texts.clear();
}

std::int32_t begin_write(std::int32_t unit, const char* format, std::int32_t length) {
  set_statement_kind(StatementKind::write);
  WriteStatement& st = state;
  st.unit = unit;
  st.items.clear();
  st.texts.clear();
  st.free_form = format == nullptr;
  st.compiled.clear();
  if (format != nullptr) {
    try {
      compile_template(format, length, st.compiled);
    } catch (const std::bad_alloc&) {
      raise_error(error::no_memory);
    }
  }
  return 0;
}

std::int32_t put_text(const char* bytes, std::int32_t length) {
  WriteStatement& st = state;
  Item item;
  item.kind = ItemKind::text;
  item.offset = st.texts.size();
  item.length = length > 0 && bytes != nullptr ? length : 0;
  try {
    st.texts.append(bytes, static_cast<std::size_t>(item.length));
  } catch (const std::bad_alloc&) {
    raise_error(error::no_memory);
  }
  queue(item);
  return 0;
}

std::int32_t put_single(float value) {
  Item item;
  item.kind = ItemKind::single;
  item.bits = real_bits(value).bits;
  queue(item);
  return 0;
}

std::int32_t put_double(double value) {
  Item item;
  item.kind = ItemKind::double_;
  item.bits = real_bits(value).bits;
  queue(item);
  return 0;
}

std::int32_t end_write() {
  WriteStatement& st = state;
  set_statement_kind(StatementKind::write);
  begin_output(connect_implicitly(st.unit, Direction::output));
  bool line_end = true;
  if (st.free_form)
    free_form_output(st.items.data(), st.items.size(), st.texts.data());
  else
    line_end = template_output(st);
  end_output(line_end);
  st.items.clear();
  st.texts.clear();
  return 0;
}

}  // namespace recio
