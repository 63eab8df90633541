// Compiled templates kept by their text, each with its plan: the template lowered into the
// steps one record of it takes, and the short path that lays a record out by a plan.
// Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recio/fixed_point.hpp"
#include "recio/laid_record.hpp"
#include "recio/output_items.hpp"
#include "recio/record.hpp"
#include "recio/template_compiler.hpp"

namespace recio {

// ---- The plan.
//
// A template whose walk up to its closing parenthesis meets only texts, blanks (nX), groups
// and F fields of width 1 to FIELD_MAX (the program's own templates) is unrolled once into
// that sequence of steps; a statement whose items are all reals and no more than its fields
// then lays its record out in a straight loop, editing each field straight into the record
// buffer. Everything else (reuse of the template, other codes, text items, a record that
// does not fit in the room left in the buffer) takes the general walk (template_walk.hpp),
// which the plan follows step for step.

inline constexpr int PLAN_STEPS = 32;
inline constexpr std::int32_t PLAN_WIDTH = 4096;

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
  // The plan's mark: each template a cache entry takes is lowered into a plan of a mark of its
  // own (never 0), and a plan made from that entry for records laid out ahead carries the same.
  std::uint64_t mark = 0;
};

// A plan for records laid out ahead: a copy of a cache entry's compiled template, lowered again
// (its texts' characters lie in the copy), with that entry's mark.
struct RecordPlan {
  CompiledTemplate compiled;
  Plan plan;
};

// Unrolls the compiled template into `plan` as the general walk would go through it with every
// item a real; unusable wherever the walk would do anything else.
void lower(const CompiledTemplate& t, Plan& plan);

// Stores at `at` the record of `count` real items that the plan lays out, the plan's width for
// them; bytes up to `limit` may be written over (past the record nothing is sent from there,
// and the next characters placed overwrite them).
inline void lay_out(const Plan& plan, const Item* items, std::size_t count, std::uint8_t* at,
                    const std::uint8_t* limit) noexcept {
  std::size_t next = 0;
  for (int k = 0; k < plan.steps; ++k) {
    const Step& s = plan.step[k];
    if (s.op == Step::Op::field && next == count) break;
    if (s.lead > 0) {
      fill_blanks(at, s.lead, limit - at);
      at += s.lead;
    }
    if (s.op == Step::Op::text) {
      if (s.n > 0) std::memcpy(at, s.chars, static_cast<std::size_t>(s.n));
      at += s.n;
    } else {
      const Item& item = items[next++];
      edit_fixed_field({item.bits, item.kind == ItemKind::single}, s.n, s.d, reinterpret_cast<char*>(at));
      at += s.n;
    }
  }
}

// Stores at `at` the `width` bytes of a planned record kept at `bytes`, `room` bytes lying at
// `at`; `bytes` holds at least RECORD_BLOCK bytes when `width` is no more than that.
inline constexpr std::int32_t RECORD_BLOCK = 32;
inline void copy_record(std::uint8_t* at, const std::uint8_t* bytes, std::int32_t width, std::int32_t room) noexcept {
  // A record this short is copied as a block of this size where the room allows: one copy of a
  // known size costs less than the call of a copy of any size. The bytes past the record lie in
  // the room, and are written over later.
  if (width <= RECORD_BLOCK && room >= RECORD_BLOCK)
    std::memcpy(at, bytes, RECORD_BLOCK);
  else
    std::memcpy(at, bytes, static_cast<std::size_t>(width));
}
static_assert(LaidRecord::WIDTH >= RECORD_BLOCK, "a record laid out ahead is copied as a block");

// True when `laid` is the record `plan` lays out for these items: laid out by a plan of the same
// mark, which is this plan lowered from a copy of the same template's compiled bytes, for items
// of the same kinds and bits. Those are the very bytes this plan lays out for them (a planned
// record is a pure function of its plan and its items, as below).
inline bool laid_for(const LaidRecord* laid, const Plan& plan, const Item* items, std::size_t count) noexcept {
  if (laid == nullptr || laid->plan != plan.mark || static_cast<std::size_t>(laid->count) != count) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (laid->bits[k] != items[k].bits || laid->single[k] != (items[k].kind == ItemKind::single)) return false;
  }
  return true;
}

// ---- The record the last planned statement laid out.
//
// A planned record is a pure function of its plan and its items: the plan's steps place texts,
// blanks and F fields without scale factor or plus sign, and the bytes of each depend on the
// step and on the item's kind and bits alone, never on the column the record starts in, the
// unit, the buffer or what earlier statements did. So a planned statement whose plan is the
// last planned statement's, with items of the same kinds and bits, lays out the very bytes that
// statement laid out, and copies them in place of editing them again. A plan stays the same
// while its cache entry holds the same template; an entry that takes another template forgets
// the record kept from its plan.
class KeptRecord {
 public:
  // True when the record kept is the one `plan` lays out for these items.
  bool holds(const Plan& plan, const Item* items, std::size_t count) const noexcept {
    if (plan_ != &plan || count_ != count) return false;
    for (std::size_t k = 0; k < count; ++k) {
      if (bits_[k] != items[k].bits || kind_[k] != items[k].kind) return false;
    }
    return true;
  }
  const std::uint8_t* bytes() const noexcept { return bytes_; }
  // Stores the record kept at `at`, where `room` bytes may be written.
  void copy_to(std::uint8_t* at, std::int32_t width, std::int32_t room) const noexcept {
    copy_record(at, bytes_, width, room);
  }
  // Keeps the `width` bytes at `record`, which `plan` laid out for these items, `room` bytes
  // lying there (a record too wide to keep is forgotten).
  void keep(const Plan& plan, const Item* items, std::size_t count, const std::uint8_t* record,
            std::int32_t width, std::int32_t room) noexcept {
    if (width > WIDTH) {
      plan_ = nullptr;
      return;
    }
    remember(plan, items, count);
    if (width <= RECORD_BLOCK && room >= RECORD_BLOCK)
      std::memcpy(bytes_, record, RECORD_BLOCK);  // the bytes past the record are never copied out
    else
      std::memcpy(bytes_, record, static_cast<std::size_t>(width));
  }
  // Makes the record kept the one `plan` lays out for these items, `width` bytes, laying it
  // out here unless it is kept already; false, keeping nothing, for a record too wide to keep.
  bool lay_out_here(const Plan& plan, const Item* items, std::size_t count, std::int32_t width) noexcept {
    if (holds(plan, items, count)) return true;
    plan_ = nullptr;
    if (width > WIDTH) return false;
    lay_out(plan, items, count, bytes_, bytes_ + WIDTH);
    remember(plan, items, count);
    return true;
  }
  // Forgets the record kept from `plan` (any record, with nullptr).
  void forget(const Plan* plan = nullptr) noexcept {
    if (plan == nullptr || plan == plan_) plan_ = nullptr;
  }

 private:
  static constexpr std::int32_t WIDTH = 128;  // a wider planned record is edited every time

  void remember(const Plan& plan, const Item* items, std::size_t count) noexcept {
    plan_ = &plan;
    count_ = count;
    for (std::size_t k = 0; k < count; ++k) {
      bits_[k] = items[k].bits;
      kind_[k] = items[k].kind;
    }
  }

  const Plan* plan_ = nullptr;  // nullptr: no record kept
  std::size_t count_ = 0;
  std::uint64_t bits_[PLAN_STEPS] = {};
  ItemKind kind_[PLAN_STEPS] = {};
  std::uint8_t bytes_[WIDTH] = {};
};

// What `write_planned` did: nothing (the statement is not one the plan takes, or its record
// is too wide to be kept and does not fit in the room left in the buffer), placed the record,
// or placed it and ended it.
enum class Planned : std::uint8_t { not_taken, placed, ended };

// `write_planned` for a record that does not fit in the room left in the buffer: laid out (or
// kept) in the kept record and placed from there as a run of characters, full buffers sent on
// the way, as the template walk would place them.
Planned write_planned_across(const Plan& plan, const Item* items, std::size_t count, KeptRecord& kept);

// Lays the `count` real items out by the plan, straight into the record under construction,
// or copies the record `laid` out ahead or the one in `kept` when it is the one they give (and
// keeps the one laid out otherwise). A sequential file's record is reserved, laid out and committed with its line end
// in one go where both fit (`ended`: the statement's record is then done, as `Record::end(true)`
// would leave it). Inline: it is the whole of an everyday statement's layout, and a call around
// it costs as much as its loop.
inline Planned write_planned(const Plan& plan, const Item* items, std::size_t count, KeptRecord& kept,
                             const LaidRecord* laid) {
  if (!plan.usable || count > static_cast<std::size_t>(plan.fields)) return Planned::not_taken;
  Record& record = output_record();
  const std::int32_t width = plan.width[count];
  std::uint8_t* start = record.reserve_line(width);
  const bool with_line_end = start != nullptr;
  if (!with_line_end) start = record.reserve(width);
  if (start == nullptr) return write_planned_across(plan, items, count, kept);
  if (laid_for(laid, plan, items, count)) {
    copy_record(start, laid->bytes, width, record.room());
  } else if (kept.holds(plan, items, count)) {
    kept.copy_to(start, width, record.room());
  } else {
    lay_out(plan, items, count, start, start + record.room());
    kept.keep(plan, items, count, start, width, record.room());
  }
  if (with_line_end) {
    record.commit_line(width);
    return Planned::ended;
  }
  record.commit(width);
  return Planned::placed;
}

// ---- The cache.

// A statement's template: its compiled form, and its plan (nullptr for a template too long to
// be kept).
struct TemplateUse {
  const CompiledTemplate* compiled = nullptr;
  const Plan* plan = nullptr;
};

class TemplateCache {
 public:
  // The compiled form of the template text (`length` bytes, as `compile_template` reads it):
  // the one kept for the same bytes, else compiled now (and kept, with its plan, when short
  // enough). The compiled form depends on the bytes alone, so a template that fails reaches
  // the same error element, with the same report, at every statement. Raises 6700 when there
  // is no memory for it.
  TemplateUse use(const char* format, std::int32_t length) {
    const Entry& hit = entries_[last_hit_];  // the everyday statement's template, met last time
    if (length == -1 && format != nullptr) {
      // A text ended by a NUL is the one met last when its characters up to and with its NUL
      // are that text's and the NUL behind it (one holding none of its own): one pass, which
      // stops at the text's NUL, in place of its length and then its bytes.
      if (hit.used && hit.whole && std::strncmp(hit.text, format, hit.length + 1) == 0)
        return {&hit.compiled, &hit.plan};
      return find(format, length, std::strlen(format));
    }
    const std::size_t n = template_length(format, length);
    if (n <= KEY_MAX && hit.used && hit.length == n && std::memcmp(hit.text, format, n) == 0)
      return {&hit.compiled, &hit.plan};
    return find(format, length, n);
  }
  // Forgets every template kept, and the record kept from the last planned statement. The marks
  // of the plans made before are never given again.
  void clear();
  // Makes `ahead` the plan of the template text, the one a statement on it would use (the cache
  // takes the template as `use` does); false when the template takes no plan, or on no memory.
  bool plan_ahead(const char* format, std::int32_t length, RecordPlan& ahead) noexcept;
  // The record the last planned statement laid out by one of the plans kept here.
  KeptRecord& kept() noexcept { return kept_; }

 private:
  static constexpr std::size_t ENTRIES = 8;
  static constexpr std::size_t KEY_MAX = 128;  // longer templates are compiled at every statement

  struct Entry {
    bool used = false;
    bool whole = false;  // no NUL among the text's `length` characters
    std::size_t length = 0;
    char text[KEY_MAX + 1] = {};  // the text, a NUL behind it
    CompiledTemplate compiled;
    Plan plan;
  };

  // `use` for a template other than the one met last: `n` is its length. With no memory to
  // compile it, raises 6700, or gives no compiled form where `report` is false.
  TemplateUse find(const char* format, std::int32_t length, std::size_t n, bool report = true);

  Entry entries_[ENTRIES];
  KeptRecord kept_;
  CompiledTemplate own_;  // the compiled form of a template too long to be kept
  std::size_t last_hit_ = 0;
  std::size_t next_slot_ = 0;  // the entry a new template takes, round the cache in turn
  std::uint64_t marks_ = 0;    // the plans' marks given so far
};

}  // namespace recio
