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

// The open repeat groups of a template walk: where each one's elements start and how many
// passes it has left. Only the entries below the depth are ever read.
class GroupStack {
 public:
  // Opens a group whose elements start at `start`; false when groups are nested too deep.
  bool open(std::size_t start, std::int32_t passes) {
    if (depth_ == MAX_GROUPS) return false;
    groups_[depth_++] = {start, passes};
    return true;
  }
  // At a group's end: back to its start while it has passes left (`pos` moves), else closed.
  void close(std::size_t& pos) {
    if (depth_ == 0) return;
    if (--groups_[depth_ - 1].passes > 0)
      pos = groups_[depth_ - 1].start;
    else
      --depth_;
  }

 private:
  struct Group {
    std::size_t start;
    std::int32_t passes;
  } groups_[MAX_GROUPS];
  int depth_ = 0;
};

// A growable array that keeps its first N elements in place, so that an everyday statement
// never touches the heap.
template <typename T, std::size_t N>
class SmallArray {
 public:
  std::size_t size() const { return size_; }
  T* data() { return spilled_ ? spill_.data() : fixed_; }
  void clear() {
    size_ = 0;
    if (spilled_) {
      spill_.clear();
      spilled_ = false;
    }
  }
  // Appends one element; false when there is no memory for it.
  bool push(const T& element) {
    if (size_ < N && !spilled_) {
      fixed_[size_++] = element;
      return true;
    }
    return append_spilled(&element, 1);
  }
  // Appends `count` elements; false when there is no memory for them.
  bool append(const T* from, std::size_t count) {
    if (size_ + count <= N && !spilled_) {
      std::copy(from, from + count, fixed_ + size_);
      size_ += count;
      return true;
    }
    return append_spilled(from, count);
  }

 private:
  bool append_spilled(const T* from, std::size_t count) {
    try {
      if (!spilled_) spill_.assign(fixed_, fixed_ + size_);
      spill_.insert(spill_.end(), from, from + count);
    } catch (const std::bad_alloc&) {
      spilled_ = !spill_.empty();
      return false;
    }
    spilled_ = true;
    size_ += count;
    return true;
  }

  T fixed_[N] = {};
  std::vector<T> spill_;
  std::size_t size_ = 0;
  bool spilled_ = false;  // the elements are in spill_
};

// ---- The plan: a compiled template lowered into the steps one record of it takes.
//
// A template whose walk up to its closing parenthesis meets only texts, blanks (nX), groups
// and F fields of width 1 to FIELD_MAX (the program's own templates) is unrolled once into
// that sequence of steps; a statement whose items are all reals and no more than its fields
// then lays its record out in a straight loop, editing each field straight into the record
// buffer. Everything else (reuse of the template, other codes, text items, a record that
// does not fit in the room left in the buffer) takes the general walk, which the plan
// follows step for step.

constexpr int PLAN_STEPS = 32;
constexpr std::int32_t PLAN_WIDTH = 4096;

struct Step {
  enum class Op : std::uint8_t { text, field };
  Op op = Op::text;
  std::int32_t n = 0;  // characters of the text, width of the field
  std::int32_t d = 0;  // the field's decimals
  const std::uint8_t* chars = nullptr;  // the text's characters, inside the compiled bytes
  std::int32_t lead = 0;  // the blanks placed in front of the step (nX met since the last one)
};

struct Plan {
  bool usable = false;
  int steps = 0;
  int fields = 0;
  Step step[PLAN_STEPS];
  // The characters a record holds when the walk stops with k items laid out, before the
  // k-th field (or at the end): blanks pending there are dropped.
  std::int32_t width[PLAN_STEPS + 1] = {};
};

// Unrolls the compiled template into `plan` as the general walk would go through it with every
// item a real; unusable wherever the walk would do anything else.
void lower(const CompiledTemplate& t, Plan& plan) {
  plan = Plan{};
  GroupStack groups;
  std::size_t pos = 0;
  std::int32_t width = 0;
  std::int32_t pending = 0;
  auto add = [&](const Step& s) {
    if (plan.steps == PLAN_STEPS) return false;
    plan.step[plan.steps++] = s;
    return true;
  };
  for (int visited = 0; visited < 4 * PLAN_STEPS; ++visited) {
    Element e;
    if (!decode_element(t.data(), t.size(), pos, e)) return;
    pos = e.next;
    switch (e.kind) {
      case ElementKind::text:
        if (e.count < 0 || !add({Step::Op::text, e.count, 0, e.chars, pending})) return;
        width += pending + e.count;
        pending = 0;
        break;
      case ElementKind::x:
        if (e.param[0] < 0) return;
        pending += e.param[0];
        break;
      case ElementKind::group:
        if (!groups.open(pos, e.has_count ? e.count : 1)) return;
        break;
      case ElementKind::group_end:
        groups.close(pos);
        break;
      case ElementKind::f: {
        const std::int32_t w = e.param[0], d = e.param[1];
        if (e.params == 0 || w < 1 || w > FIELD_MAX || d < 0) return;
        for (std::int32_t uses = e.has_count && e.count > 1 ? e.count : 1; uses > 0; --uses) {
          if (!add({Step::Op::field, w, d, nullptr, pending})) return;
          plan.width[plan.fields++] = width;
          width += pending + w;
          pending = 0;
        }
        break;
      }
      case ElementKind::end:
        plan.width[plan.fields] = width;
        plan.usable = width <= PLAN_WIDTH;
        return;
      case ElementKind::bn:
      case ElementKind::bz:
        break;
      default:
        return;
    }
    if (pending > PLAN_WIDTH || width > PLAN_WIDTH) return;
  }
}

// ---- The record the last planned statement laid out.
//
// A planned record is a pure function of its plan and its items: the plan's steps place texts,
// blanks and F fields without scale factor or plus sign, and the bytes of each depend on the
// step and on the item's kind and bits alone, never on the column the record starts in, the
// unit, the buffer or what earlier statements did. So a planned statement whose plan is the
// last planned statement's, with items of the same kinds and bits, lays out the very bytes
// that statement laid out, and copies them in place of editing them again. A plan stays the
// same while its cache entry holds the same template; an entry that takes another template
// forgets the record kept from its plan.

constexpr std::int32_t KEPT_WIDTH = 128;  // a wider planned record is edited every time

struct KeptRecord {
  const Plan* plan = nullptr;  // nullptr: no record kept
  std::size_t count = 0;
  std::int32_t width = 0;
  std::uint64_t bits[PLAN_STEPS] = {};
  ItemKind kind[PLAN_STEPS] = {};
  char bytes[KEPT_WIDTH] = {};

  bool holds(const Plan& p, const Item* items, std::size_t n) const {
    if (plan != &p || count != n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (bits[k] != items[k].bits || kind[k] != items[k].kind) return false;
    }
    return true;
  }
  void keep(const Plan& p, const Item* items, std::size_t n, const std::uint8_t* record, std::int32_t w) {
    if (w > KEPT_WIDTH) {
      plan = nullptr;
      return;
    }
    plan = &p;
    count = n;
    width = w;
    for (std::size_t k = 0; k < n; ++k) {
      bits[k] = items[k].bits;
      kind[k] = items[k].kind;
    }
    std::memcpy(bytes, record, static_cast<std::size_t>(w));
  }
};

// ---- Compiled templates, kept by their text.

constexpr std::size_t CACHED_TEMPLATES = 8;
constexpr std::size_t KEY_MAX = 128;  // longer templates are compiled at every statement

struct CachedTemplate {
  bool used = false;
  std::size_t length = 0;
  char text[KEY_MAX] = {};
  CompiledTemplate compiled;
  Plan plan;
};

struct WriteStatement {
  std::int32_t unit = 0;
  bool free_form = true;
  bool has_text = false;  // a text item is queued
  const CompiledTemplate* compiled = nullptr;
  const Plan* plan = nullptr;
  CompiledTemplate own;  // the compiled form of a template too long to be kept
  SmallArray<Item, 16> items;
  SmallArray<char, 512> texts;
  CachedTemplate cache[CACHED_TEMPLATES];
  KeptRecord kept;
  std::size_t last_hit = 0;
  std::size_t next_slot = 0;  // the entry a new template takes, round the cache in turn
};

// The output statement in progress, from begin_write to end_write, and the templates kept.
WriteStatement state;

// Makes the compiled form of the template of `n` bytes (read as `length` says) current: the
// one kept for the same bytes, else compiled now (and kept, with its plan, when short enough).
// The compiled form depends on the bytes alone, so a template that fails reaches the same
// error element, with the same report, at every statement.
void use_template(WriteStatement& st, const char* format, std::int32_t length, std::size_t n) {
  if (n <= KEY_MAX) {
    const CachedTemplate& hit = st.cache[st.last_hit];
    if (hit.used && hit.length == n && std::memcmp(hit.text, format, n) == 0) {
      st.compiled = &hit.compiled;
      st.plan = &hit.plan;
      return;
    }
    for (std::size_t k = 0; k < CACHED_TEMPLATES; ++k) {
      const CachedTemplate& entry = st.cache[k];
      if (entry.used && entry.length == n && std::memcmp(entry.text, format, n) == 0) {
        st.last_hit = k;
        st.compiled = &entry.compiled;
        st.plan = &entry.plan;
        return;
      }
    }
    const std::size_t k = st.next_slot;
    st.next_slot = (k + 1) % CACHED_TEMPLATES;
    CachedTemplate& entry = st.cache[k];
    entry.used = false;
    if (st.kept.plan == &entry.plan) st.kept.plan = nullptr;
    try {
      compile_template(format, length, entry.compiled);
    } catch (const std::bad_alloc&) {
      raise_error(error::no_memory);
    }
    lower(entry.compiled, entry.plan);
    std::memcpy(entry.text, format, n);
    entry.length = n;
    entry.used = true;
    st.last_hit = k;
    st.compiled = &entry.compiled;
    st.plan = &entry.plan;
    return;
  }
  try {
    compile_template(format, length, st.own);
  } catch (const std::bad_alloc&) {
    raise_error(error::no_memory);
  }
  st.compiled = &st.own;
  st.plan = nullptr;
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
          if (!groups_.open(pos_, e.has_count ? e.count : 1)) return false;
          break;
        case ElementKind::group_end:
          groups_.close(pos_);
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
  const std::uint8_t* t_;
  std::size_t size_;
  std::size_t pos_ = 0;
  GroupStack groups_;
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

// True when the plan lays out a statement of `count` real items.
bool plan_takes(const Plan& plan, std::size_t count) {
  return plan.usable && count <= static_cast<std::size_t>(plan.fields);
}

// Stores the record of `count` items laid out by the plan at `start`, the plan's width for
// them, there being room up to `room_end`: copied from the record kept from the last planned
// statement when it is the same, else edited (and kept).
void lay_out(const Plan& plan, const Item* items, std::size_t count, KeptRecord& kept, std::uint8_t* start,
             const std::uint8_t* room_end) {
  const std::int32_t width = plan.width[count];
  if (kept.holds(plan, items, count)) {
    std::memcpy(start, kept.bytes, static_cast<std::size_t>(width));
    return;
  }
  char* at = reinterpret_cast<char*>(start);
  // Up to the end of the room, bytes past the record may be written over: nothing is sent
  // from there, and the next characters placed overwrite them.
  const char* const limit = reinterpret_cast<const char*>(room_end);
  std::size_t next = 0;
  for (int k = 0; k < plan.steps; ++k) {
    const Step& s = plan.step[k];
    if (s.op == Step::Op::field && next == count) break;
    if (const std::int32_t pending = s.lead; pending > 0) {
      if (pending <= 8 && limit - at >= 8)
        std::memcpy(at, "        ", 8);
      else
        std::memset(at, ' ', static_cast<std::size_t>(pending));
      at += pending;
    }
    if (s.op == Step::Op::text) {
      if (s.n > 0) std::memcpy(at, s.chars, static_cast<std::size_t>(s.n));
      at += s.n;
    } else {
      const Item& item = items[next++];
      edit_fixed_field({item.bits, item.kind == ItemKind::single}, s.n, s.d, at);
      at += s.n;
    }
  }
  kept.keep(plan, items, count, start, width);
}

// Lays the items out by the plan, straight into the record buffer; false, having placed
// nothing, when the statement is not one the plan takes or its record does not fit in the
// room left in the buffer.
bool plan_output(const Plan& plan, const Item* items, std::size_t count, KeptRecord& kept) {
  if (!plan_takes(plan, count)) return false;
  const std::int32_t width = plan.width[count];
  std::uint8_t* const start = room_for(width);
  if (start == nullptr) return false;
  lay_out(plan, items, count, kept, start, start + room_left());
  placed(width);
  return true;
}

// The everyday statement in one straight path: a planned record of real items on the file unit
// of the statement before, laid out with its line end where both fit in the buffer. False when
// the statement is not one this path takes; it has then done nothing, or begun the output
// (`begun`), as `begin_output` does.
bool straight_output(WriteStatement& st, bool& begun) {
  if (st.plan == nullptr || st.has_text || !plan_takes(*st.plan, st.items.size())) return false;
  begun = begin_output_again(st.unit);
  if (!begun) return false;
  const std::int32_t width = st.plan->width[st.items.size()];
  std::uint8_t* const start = room_for_record(width);
  if (start == nullptr) return false;
  lay_out(*st.plan, st.items.data(), st.items.size(), st.kept, start, start + room_left());
  placed_record(width);
  return true;
}

// Lays the items out by the template; false when the last record is to stay without its line
// end.
bool template_output(WriteStatement& st) {
  Walk walk(*st.compiled);
  Item* items = st.items.data();
  for (std::size_t k = 0; k < st.items.size(); ++k) {
    if (!walk.advance(true)) raise_error(error::no_field_for_item);
    edit(st, items[k], walk);
  }
  walk.advance(false);
  return !walk.no_line_end;
}

// Inlined into each item's call: the call of a function around one store cost as much as the store.
[[gnu::always_inline]] inline void queue(const Item& item) {
  if (!state.items.push(item)) [[unlikely]]
    raise_error(error::no_memory);
}

}  // namespace

void reset_write_statement() {
  state.unit = 0;
  state.free_form = true;
  state.has_text = false;
  state.compiled = nullptr;
  state.plan = nullptr;
  state.own.clear();
  state.items.clear();
  state.texts.clear();
  for (CachedTemplate& entry : state.cache) entry.used = false;
  state.kept.plan = nullptr;
  state.last_hit = 0;
  state.next_slot = 0;
}

std::int32_t begin_write(std::int32_t unit, const char* format, std::int32_t length) {
  set_statement_kind(StatementKind::write);
  WriteStatement& st = state;
  st.unit = unit;
  st.items.clear();
  st.texts.clear();
  st.has_text = false;
  st.free_form = format == nullptr;
  st.compiled = nullptr;
  st.plan = nullptr;
  if (format != nullptr) {
    std::size_t n = 0;
    if (length == -1)
      n = std::strlen(format);
    else if (length > 0)
      n = static_cast<std::size_t>(length);
    use_template(st, format, length, n);
  }
  return 0;
}

std::int32_t put_text(const char* bytes, std::int32_t length) {
  WriteStatement& st = state;
  Item item;
  item.kind = ItemKind::text;
  item.offset = st.texts.size();
  item.length = length > 0 && bytes != nullptr ? length : 0;
  if (!st.texts.append(bytes, static_cast<std::size_t>(item.length))) raise_error(error::no_memory);
  st.has_text = true;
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
  bool begun = false;
  if (straight_output(st, begun)) {
    st.items.clear();
    return 0;
  }
  if (!begun) begin_output(connect_implicitly(st.unit, Direction::output));
  bool line_end = true;
  if (st.free_form)
    free_form_output(st.items.data(), st.items.size(), st.texts.data());
  else if (st.has_text || st.plan == nullptr || !plan_output(*st.plan, st.items.data(), st.items.size(), st.kept))
    line_end = template_output(st);
  if (!line_end || !end_output_in_place()) end_output(line_end);
  st.items.clear();
  st.texts.clear();
  return 0;
}

}  // namespace recio
