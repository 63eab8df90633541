#include "recio/record_layout.hpp"

#include <new>

#include "recio/record_length.hpp"

namespace recio {
namespace {

std::uint64_t identities = 0;  // the layouts' identities given so far (main thread)

}  // namespace

bool RecordLayout::lower(const CompiledTemplate& t) noexcept {
  GroupStack groups;
  std::size_t pos = 0;
  RecordLength line;  // the record's length and its blanks waiting, as the record keeps them
  std::int32_t text_bytes = 0;
  const std::uint8_t* chars[LAYOUT_STEPS] = {};  // each text's characters, in the compiled bytes
  auto add = [&](const Step& s, const std::uint8_t* text) {
    if (steps_ == LAYOUT_STEPS) return false;
    chars[steps_] = text;
    step_[steps_++] = s;
    return true;
  };
  for (int visited = 0; visited < 4 * LAYOUT_STEPS; ++visited) {
    Element e;
    if (!decode_element(t.data(), t.size(), pos, e)) return false;
    pos = e.next;
    switch (e.kind) {
      case ElementKind::text:
        if (e.count < 0 || !add({false, e.count, 0, text_bytes, line.place(e.count)}, e.chars)) return false;
        text_bytes += e.count;
        break;
      case ElementKind::x:
        if (e.param[0] < 0) return false;
        line.add_blanks(e.param[0]);
        break;
      case ElementKind::group:
        if (!groups.open(e, pos)) return false;
        break;
      case ElementKind::group_end:
        groups.close(pos);
        break;
      case ElementKind::f: {
        const std::int32_t w = e.param[0], d = e.param[1];
        if (e.params == 0 || w < 1 || w > FIELD_MAX || d < 0) return false;
        for (std::int32_t uses = repeats(e); uses > 0; --uses) {
          width_[fields_++] = line.length();  // a record that ends in front of the field
          if (!add({true, w, d, 0, line.place(w)}, nullptr)) return false;
        }
        break;
      }
      case ElementKind::end: {
        line.drop_blanks();
        width_[fields_] = line.length();
        if (line.length() > LAYOUT_WIDTH) return false;
        auto* own = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(text_bytes) + 1];
        if (own == nullptr) return false;
        for (int k = 0; k < steps_; ++k) {
          if (chars[k] != nullptr && step_[k].n > 0)  // a text step's characters
            std::memcpy(own + step_[k].text, chars[k], static_cast<std::size_t>(step_[k].n));
        }
        texts_ = own;
        return true;
      }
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

RecordLayout* RecordLayout::make(const CompiledTemplate& t) noexcept {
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
