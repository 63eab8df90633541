// Output statements: the queue of items, free-form output, and the walk of a compiled
// template that lays the items out into records.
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
// - Free-form output of a real item: behind one blank, 7 significant digits for a single and
//   16 for a double item: fixed-point (0.5000000, 273.1500) while the magnitude lies between
//   0.1 and 10^digits, else with one digit before the point and an exponent (1.000000E+12).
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
#include "recio/open_file.hpp"
#include "recio/statements.hpp"
#include "recio/template_compiler.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"

namespace recio {
namespace {

constexpr std::int64_t RECORD_LIMIT = std::int64_t{1} << 30;
constexpr std::int32_t FREE_WIDTH = 79;
constexpr int MAX_GROUPS = 16;

enum class ItemKind : std::uint8_t { text, single, double_ };

struct Item {
  ItemKind kind = ItemKind::text;
  std::uint64_t bits = 0;   // a real item's value
  std::size_t offset = 0;   // a text item's bytes in the text store
  std::int32_t length = 0;
};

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

// ---- The record under construction.

void check_room(std::int64_t more) {
  const RecordState& r = record_state();
  if (static_cast<std::int64_t>(r.written_length) + r.pending_blanks + more > RECORD_LIMIT)
    raise_error(error::record_too_long);
}

void add_pending(std::int64_t n) {
  check_room(n);
  record_state().pending_blanks += static_cast<std::int32_t>(n);
}

void drop_pending() { record_state().pending_blanks = 0; }

void put(const char* chars, std::int64_t count) {
  check_room(count);
  put_chars(reinterpret_cast<const std::uint8_t*>(chars), static_cast<std::int32_t>(count));
}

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

// ---- Free-form output.

// The general form of a real item for free-form output.
std::int32_t general_form(RealBits value, char* out) {
  const DecimalDigits dd = decimal_digits(value);
  if (dd.kind != RealClass::finite) {
    const char* text = dd.kind == RealClass::infinity
                           ? (dd.negative ? "-1#INF" : "1#INF")
                           : dd.kind == RealClass::quiet_nan      ? "1#QNAN"
                           : dd.kind == RealClass::signalling_nan ? "1#SNAN"
                                                                  : "1#IND";
    const auto n = static_cast<std::int32_t>(std::strlen(text));
    std::memcpy(out, text, static_cast<std::size_t>(n));
    return n;
  }
  const std::int32_t digits = value.single ? 7 : 16;
  const bool zero = dd.count == 1 && dd.digits[0] == '0';
  // Fixed form: sign(1) + integer digits(17 after a carry) + point(1) + decimals(16) = 35;
  // exponent form: sign(1) + digit(1) + point(1) + decimals(15) = 18, then "E+308" (5).
  char text[64];
  if (zero || (dd.exponent >= 0 && dd.exponent <= digits)) {
    const std::int32_t d = zero ? digits - 1 : digits - dd.exponent;
    auto n = static_cast<std::int32_t>(edit_fixed(value, 0, d, 0, false, text, sizeof text));
    std::int32_t o = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (text[i] == '.' && (i == 0 || text[i - 1] == '-')) out[o++] = '0';
      out[o++] = text[i];
    }
    return o;
  }
  std::int32_t exponent = dd.exponent;
  auto n = static_cast<std::int32_t>(edit_fixed(value, 0, digits - 1, 1 - exponent, false, text, sizeof text));
  const std::int32_t lead = text[0] == '-' ? 1 : 0;
  if (text[lead] == '1' && text[lead + 1] == '0') {  // rounding carried into a new digit
    ++exponent;
    n = static_cast<std::int32_t>(edit_fixed(value, 0, digits - 1, 1 - exponent, false, text, sizeof text));
  }
  std::memcpy(out, text, static_cast<std::size_t>(n));
  std::int32_t e = exponent - 1;
  out[n++] = 'E';
  out[n++] = e < 0 ? '-' : '+';
  if (e < 0) e = -e;
  char tail[4];
  int t = 0;
  do {
    tail[t++] = static_cast<char>('0' + e % 10);
    e /= 10;
  } while (e != 0);
  if (t < 2) tail[t++] = '0';
  while (t > 0) out[n++] = tail[--t];
  return n;
}

void free_form_output(WriteStatement& st) {
  RecordState& r = record_state();
  r.pending_blanks = 1;  // the blank that begins every free-form record
  std::int32_t width = FREE_WIDTH;
  auto new_record = [&] {
    end_output_record();
    r.pending_blanks = 1;
    width = FREE_WIDTH;
  };
  Item* items = st.items.data();
  for (std::size_t k = 0; k < st.items.size(); ++k) {
    const Item& item = items[k];
    if (item.kind == ItemKind::text) {
      if (r.pending_blanks != 1) r.pending_blanks = 0;
      const char* p = st.texts.data() + item.offset;
      std::int32_t left = item.length;
      while (left > 0) {
        if (width > left) {
          put(p, left);
          width -= left;
          break;
        }
        put(p, width);
        p += width;
        left -= width;
        new_record();
      }
      continue;
    }
    char text[64];  // the general form: at most 36 characters (see general_form)
    const std::int32_t n = general_form({item.bits, item.kind == ItemKind::single}, text);
    std::int32_t separator = r.written_length > 0 ? 1 : 0;
    if (separator + n > width && r.written_length > 0) {
      new_record();
      separator = 0;
    }
    r.pending_blanks = 1;
    put(text, n);
    width -= separator + n;
  }
  // A text that filled its last record exactly leaves a record of the one blank.
  if (r.pending_blanks > 0) put_chars(reinterpret_cast<const std::uint8_t*>(" "), 0);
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
    free_form_output(st);
  else
    line_end = template_output(st);
  end_output(line_end);
  st.items.clear();
  st.texts.clear();
  return 0;
}

}  // namespace recio
