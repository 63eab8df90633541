#include "recio/template_cache.hpp"

#include <cstring>
#include <new>

#include "recio/errors.hpp"
#include "recio/fixed_point.hpp"
#include "recio/record.hpp"
#include "recio/units.hpp"

namespace recio {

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
        if (!groups.open(e, pos)) return;
        break;
      case ElementKind::group_end:
        groups.close(pos);
        break;
      case ElementKind::f: {
        const std::int32_t w = e.param[0], d = e.param[1];
        if (e.params == 0 || w < 1 || w > FIELD_MAX || d < 0) return;
        for (std::int32_t uses = repeats(e); uses > 0; --uses) {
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

void KeptRecord::copy_to(std::uint8_t* at, std::int32_t width, std::int32_t room) const noexcept {
  if (width <= BLOCK && room >= BLOCK)
    std::memcpy(at, bytes_, BLOCK);  // the bytes past the record lie in the room: written over later
  else
    std::memcpy(at, bytes_, static_cast<std::size_t>(width));
}

void KeptRecord::keep(const Plan& plan, const Item* items, std::size_t count, const std::uint8_t* record,
                      std::int32_t width, std::int32_t room) noexcept {
  if (width > WIDTH) {
    plan_ = nullptr;
    return;
  }
  plan_ = &plan;
  count_ = count;
  for (std::size_t k = 0; k < count; ++k) {
    bits_[k] = items[k].bits;
    kind_[k] = items[k].kind;
  }
  if (width <= BLOCK && room >= BLOCK)
    std::memcpy(bytes_, record, BLOCK);  // the bytes past the record are never copied out
  else
    std::memcpy(bytes_, record, static_cast<std::size_t>(width));
}

bool write_planned(const Plan& plan, const Item* items, std::size_t count, KeptRecord& kept) {
  if (!plan.usable || count > static_cast<std::size_t>(plan.fields)) return false;
  Record& record = output_record();
  const std::int32_t width = plan.width[count];
  std::uint8_t* const start = record.reserve(width);
  if (start == nullptr) return false;
  if (kept.holds(plan, items, count)) {
    kept.copy_to(start, width, record.room());
    record.commit(width);
    return true;
  }
  std::uint8_t* at = start;
  // Up to the end of the room, bytes past the record may be written over: nothing is sent
  // from there, and the next characters placed overwrite them.
  const std::uint8_t* const limit = at + record.room();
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
  kept.keep(plan, items, count, start, width, record.room());
  record.commit(width);
  return true;
}

TemplateUse TemplateCache::use(const char* format, std::int32_t length) {
  const std::size_t n = template_length(format, length);
  if (n > KEY_MAX) {
    try {
      compile_template(format, length, own_);
    } catch (const std::bad_alloc&) {
      raise_error(error::no_memory);
    }
    return {&own_, nullptr};
  }
  const Entry& hit = entries_[last_hit_];
  if (hit.used && hit.length == n && std::memcmp(hit.text, format, n) == 0) return {&hit.compiled, &hit.plan};
  for (std::size_t k = 0; k < ENTRIES; ++k) {
    const Entry& entry = entries_[k];
    if (entry.used && entry.length == n && std::memcmp(entry.text, format, n) == 0) {
      last_hit_ = k;
      return {&entry.compiled, &entry.plan};
    }
  }
  const std::size_t k = next_slot_;
  next_slot_ = (k + 1) % ENTRIES;
  Entry& entry = entries_[k];
  entry.used = false;
  kept_.forget(&entry.plan);
  try {
    compile_template(format, length, entry.compiled);
  } catch (const std::bad_alloc&) {
    raise_error(error::no_memory);
  }
  lower(entry.compiled, entry.plan);
  std::memcpy(entry.text, format, n);
  entry.length = n;
  entry.used = true;
  last_hit_ = k;
  return {&entry.compiled, &entry.plan};
}

void TemplateCache::clear() {
  own_.clear();
  for (Entry& entry : entries_) entry.used = false;
  kept_.forget();
  last_hit_ = 0;
  next_slot_ = 0;
}

}  // namespace recio
