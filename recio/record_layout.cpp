#include "recio/record_layout.hpp"

#include <new>

#include "recio/record_length.hpp"

namespace recio {
namespace {

std::uint64_t identities = 0;  // the layouts' identities given so far (main thread)

}  // namespace

bool RecordLayout::lower(const TemplateParts& t) noexcept {
  if (!t.whole()) return false;
  PartWalk walk(t);
  RecordLength line;  // the record's length and its blanks waiting, as the record keeps them
  // The texts and fields in their order: where each starts in the record, its characters (a
  // text's, in the typed form; none for a field) and its width.
  struct Step {
    std::int32_t at = 0;
    std::int32_t n = 0;
    const char* text = nullptr;
  };
  Step step[LAYOUT_STEPS];
  int steps = 0;
  auto add = [&](std::int32_t n, const char* text) {
    if (steps == LAYOUT_STEPS) return false;
    line.place(n);  // the blanks waiting go in front of it
    step[steps++] = {line.length() - n, n, text};
    return true;
  };
  for (int visited = 0; visited < 4 * LAYOUT_STEPS; ++visited) {
    const TemplatePart* part = walk.next();
    if (part == nullptr) return false;
    const TemplatePart& p = *part;
    switch (p.kind) {
      case ElementKind::text:
        if (p.count < 0 || !add(p.count, t.chars() + p.at)) return false;
        break;
      case ElementKind::x:
        if (p.w < 0) return false;
        line.add_blanks(p.w);
        break;
      case ElementKind::f: {
        if (!p.sized || p.w < 1 || p.w > FIELD_MAX || p.d < 0) return false;
        for (std::int32_t uses = p.repeat; uses > 0; --uses) {
          width_[fields_] = line.length();  // a record that ends in front of the field
          if (!add(p.w, nullptr)) return false;
          field_[fields_++] = {step[steps - 1].at, p.w, p.d, field_editor(p.w, p.d)};
        }
        break;
      }
      case ElementKind::end: {
        line.drop_blanks();
        width_[fields_] = line.length();
        if (line.length() > LAYOUT_WIDTH) return false;
        image_width_ = line.length();
        std::uint8_t* own = block_;
        std::int32_t held = IMAGE_BLOCK;
        if (image_width_ > IMAGE_BLOCK) {
          own = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(image_width_)];
          if (own == nullptr) return false;
          held = image_width_;
        }
        std::memset(own, ' ', static_cast<std::size_t>(held));
        for (int k = 0; k < steps; ++k) {
          if (step[k].text != nullptr && step[k].n > 0)
            std::memcpy(own + step[k].at, step[k].text, static_cast<std::size_t>(step[k].n));
        }
        image_ = own;
        return true;
      }
      case ElementKind::group:
      case ElementKind::group_end:
      case ElementKind::bn:
      case ElementKind::bz:
        break;
      default:
        return false;
    }
    if (line.blanks() > LAYOUT_WIDTH || line.length() > LAYOUT_WIDTH) return false;
  }
  return false;
}

RecordLayout* RecordLayout::make(const TemplateParts& t) noexcept {
  auto* layout = new (std::nothrow) RecordLayout;
  if (layout == nullptr) return nullptr;
  if (!layout->lower(t)) {
    delete layout;
    return nullptr;
  }
  layout->identity_ = ++identities;
  return layout;
}

void RecordLayout::release(const RecordLayout* layout) noexcept {
  if (layout != nullptr && --layout->shares_ == 0) delete layout;
}

}  // namespace recio
