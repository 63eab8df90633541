// Compiled templates kept by their text, each with its record layout (record_layout.hpp).
// Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recio/laid_record.hpp"
#include "recio/record_layout.hpp"
#include "recio/template_compiler.hpp"

namespace recio {

namespace detail {
// Set, the templates taken from then on get no layout, so that every record takes the general
// walk: for the tests that hold the records laid out against the walk's.
extern bool walk_every_record;
}  // namespace detail

// A statement's template: its compiled form, and its layout (nullptr for a template without
// one, or too long to be kept).
struct TemplateUse {
  const CompiledTemplate* compiled = nullptr;
  const RecordLayout* layout = nullptr;
};

class TemplateCache {
 public:
  // The compiled form of the template text (`length` bytes, as `compile_template` reads it):
  // the one kept for the same bytes, else compiled now (and kept, with its layout, when short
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
        return {&hit.compiled, hit.layout};
      return find(format, length, std::strlen(format));
    }
    const std::size_t n = template_length(format, length);
    if (hit.is(format, n)) return {&hit.compiled, hit.layout};
    return find(format, length, n);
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
    CompiledTemplate compiled;
    const RecordLayout* layout = nullptr;  // the cache's share of it
    // The one match of a template by its bytes: its length `n` and its characters.
    bool is(const char* format, std::size_t n) const noexcept {
      return used && length == n && std::memcmp(text, format, n) == 0;
    }
  };

  // `use` for a template other than the one met last: `n` is its length. With no memory to
  // compile it, raises 6700, or gives no compiled form where `report` is false.
  TemplateUse find(const char* format, std::int32_t length, std::size_t n, bool report = true);

  Entry entries_[ENTRIES];
  LaidRecord last_;
  CompiledTemplate own_;  // the compiled form of a template too long to be kept
  std::size_t last_hit_ = 0;
  std::size_t next_slot_ = 0;  // the entry a new template takes, round the cache in turn
};

}  // namespace recio
