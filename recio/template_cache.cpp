#include "recio/template_cache.hpp"

#include <cstring>
#include <new>

#include "recio/errors.hpp"
#include "recio/records_ahead.hpp"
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

Planned write_planned_across(const Plan& plan, const Item* items, std::size_t count, KeptRecord& kept) {
  const std::int32_t width = plan.width[count];
  if (!kept.lay_out_here(plan, items, count, width)) return Planned::not_taken;
  output_record().put(reinterpret_cast<const char*>(kept.bytes()), width);
  return Planned::placed;
}

TemplateUse TemplateCache::find(const char* format, std::int32_t length, std::size_t n, bool report) {
  if (n > KEY_MAX) {
    try {
      compile_template(format, length, own_);
    } catch (const std::bad_alloc&) {
      if (!report) return {};
      raise_error(error::no_memory);
    }
    return {&own_, nullptr};
  }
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
    if (!report) return {};
    raise_error(error::no_memory);
  }
  lower(entry.compiled, entry.plan);
  entry.plan.mark = ++marks_;
  std::memcpy(entry.text, format, n);
  entry.text[n] = '\0';
  entry.whole = std::memchr(entry.text, '\0', n) == nullptr;
  entry.length = n;
  entry.used = true;
  last_hit_ = k;
  return {&entry.compiled, &entry.plan};
}

bool TemplateCache::plan_ahead(const char* format, std::int32_t length, RecordPlan& ahead) noexcept {
  const std::size_t n = template_length(format, length);
  const TemplateUse use = find(format, length, n, false);
  if (use.plan == nullptr || !use.plan->usable) return false;
  try {
    ahead.compiled.clear();
    ahead.compiled.append(use.compiled->data(), use.compiled->size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  lower(ahead.compiled, ahead.plan);
  ahead.plan.mark = use.plan->mark;
  return ahead.plan.usable;
}

void lay_out_ahead(const RecordPlan& ahead, const RealValue* values, int count, LaidRecord& out) noexcept {
  out.plan = 0;
  const Plan& plan = ahead.plan;
  if (!plan.usable || count < 0 || count > LaidRecord::MOST_ITEMS || count > plan.fields ||
      plan.width[count] > LaidRecord::WIDTH) {
    return;
  }
  Item items[LaidRecord::MOST_ITEMS];
  for (int k = 0; k < count; ++k) {
    items[k].kind = values[k].single ? ItemKind::single : ItemKind::double_;
    items[k].bits = values[k].bits;
    out.bits[k] = values[k].bits;
    out.single[k] = values[k].single;
  }
  lay_out(plan, items, static_cast<std::size_t>(count), out.bytes, out.bytes + LaidRecord::WIDTH);
  out.count = count;
  out.plan = plan.mark;
}

void TemplateCache::clear() {
  own_.clear();
  for (Entry& entry : entries_) entry.used = false;
  kept_.forget();
  last_hit_ = 0;
  next_slot_ = 0;
}

}  // namespace recio
