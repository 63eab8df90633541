// Templates kept by their text, each in its typed form (template_parts.hpp) with its record
// layout (record_layout.hpp).
// Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recio/laid_record.hpp"
#include "recio/record_layout.hpp"
#include "recio/template_compiler.hpp"
#include "recio/template_parts.hpp"

namespace recio {

namespace detail {
// Set, the templates taken from then on get no layout, so that every record takes the general
// walk: for the tests that hold the records laid out against the walk's.
extern bool walk_every_record;
}  // namespace detail

// A statement's template: its typed form, and its layout (nullptr for a template without one,
// or too long to be kept).
struct TemplateUse {
  const TemplateParts* parts = nullptr;
  const RecordLayout* layout = nullptr;
};

class TemplateCache {
 public:
  // The typed form of the template text (`length` bytes, as `compile_template` reads it): the
  // one kept for the same bytes, else compiled now (and kept, with its layout, when short
  // enough). The form depends on the bytes alone, so a template that fails reaches the same
  // error part, with the same report, at every statement. Raises 6700 when there is no memory
  // for it. The everyday statement asks `kept` first, and this only where that gave nothing.
  TemplateUse use(const char* format, std::int32_t length) {
    const Entry& hit = *last_hit_;  // the everyday statement's template, met last time
    if (hit.is(format, length)) return {&hit.parts, hit.layout};
    return find(format, length);
  }
  // `use`'s everyday answer, without a look at the bytes: the template met last, where the text
  // lies at the same place among the program's constants and is given by the same length as
  // then (the same bytes for the rest of the run); nullptr otherwise.
  const TemplateUse* kept(const char* format, std::int32_t length) const noexcept {
    if (format != last_constant_ || length != last_constant_length_) return nullptr;
    return &last_use_;
  }
  // Forgets every template kept, and the memo of the last record laid out.
  void clear();
  // The layout of the template text, the very one a statement on it uses (the cache takes the
  // template as `use` does), with a share for the caller; nullptr when the template has no
  // layout, or on no memory.
  const RecordLayout* share_layout(const char* format, std::int32_t length) noexcept;
  // The memo of the last record a statement laid out by one of the layouts kept here.
  LaidRecord& last() noexcept { return last_; }

  TemplateCache() = default;
  ~TemplateCache() { clear(); }
  TemplateCache(const TemplateCache&) = delete;
  TemplateCache& operator=(const TemplateCache&) = delete;

 private:
  static constexpr std::size_t ENTRIES = 8;
  static constexpr std::size_t KEY_MAX = 128;  // longer templates are compiled at every statement

  struct Entry {
    bool used = false;
    bool whole = false;  // no NUL among the text's `length` characters
    std::size_t length = 0;
    char text[KEY_MAX + 1] = {};  // the text, a NUL behind it
    TemplateParts parts;
    const RecordLayout* layout = nullptr;  // the cache's share of it
    // The one match of a template text with the text kept. A text ended by a NUL is the one kept
    // when its characters up to and with its NUL are the kept text's and the NUL behind it (one
    // holding none of its own): one pass, which stops at the text's NUL, in place of its length
    // and then its bytes. Any other is matched by its length and its characters.
    bool is(const char* format, std::int32_t n) const noexcept {
      if (!used) return false;
      if (n == -1 && format != nullptr) return whole && std::strncmp(text, format, length + 1) == 0;
      const std::size_t bytes = template_length(format, n);
      return length == bytes && std::memcmp(text, format, bytes) == 0;
    }
  };

  // `use` for a template other than the one met last. With no memory to compile it, raises
  // 6700, or gives no typed form where `report` is false.
  TemplateUse find(const char* format, std::int32_t length, bool report = true);
  // Makes `entry`, the one kept for the `bytes` the template text at `format` is read by, the
  // one met last, known by that place where it lies in the program's constants.
  TemplateUse hit(Entry& entry, const char* format, std::int32_t length, std::size_t bytes) noexcept;
  // `kept` answers nothing until a template is met again: an entry is being taken for another.
  void forget_constant() noexcept { last_constant_ = nullptr; }

  Entry entries_[ENTRIES];
  LaidRecord last_;
  CompiledTemplate compiled_;  // the compiled bytes of the template last compiled
  TemplateParts own_;          // the typed form of a template too long to be kept
  const Entry* last_hit_ = entries_;
  // The template met last: its use, and where its text lay among the program's constants
  // (platform.hpp, constant_bytes) with the length it was given by; nullptr where it lay
  // elsewhere.
  TemplateUse last_use_;
  const char* last_constant_ = nullptr;
  std::int32_t last_constant_length_ = 0;
  std::size_t next_slot_ = 0;  // the entry a new template takes, round the cache in turn
};

}  // namespace recio
