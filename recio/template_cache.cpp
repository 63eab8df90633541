#include "recio/template_cache.hpp"

#include <cstring>
#include <new>

#include "recio/errors.hpp"
#include "recio/platform/platform.hpp"
#include "recio/units.hpp"

namespace recio {

bool detail::walk_every_record = false;

namespace {

// Compiles the template text into `bytes` and decodes them into `parts`; false when there is no
// memory for either.
bool compile_into(const char* format, std::int32_t length, CompiledTemplate& bytes, TemplateParts& parts) {
  try {
    compile_template(format, length, bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return parts.read(bytes);
}

}  // namespace

TemplateUse TemplateCache::find(const char* format, std::int32_t length, bool report) {
  const std::size_t n = template_length(format, length);
  if (n > KEY_MAX) {
    if (!compile_into(format, length, compiled_, own_)) {
      if (!report) return {};
      raise_error(error::no_memory);
    }
    return {&own_, nullptr};
  }
  // The bytes the match reads: the text, and the NUL that ends one given without its length.
  const std::size_t bytes = n + (length == -1 ? 1 : 0);
  for (std::size_t k = 0; k < ENTRIES; ++k) {
    if (entries_[k].is(format, length)) return hit(entries_[k], format, length, bytes);
  }
  const std::size_t k = next_slot_;
  next_slot_ = (k + 1) % ENTRIES;
  Entry& entry = entries_[k];
  entry.used = false;
  forget_constant();
  RecordLayout::release(entry.layout);
  entry.layout = nullptr;
  if (!compile_into(format, length, compiled_, entry.parts)) {
    if (!report) return {};
    raise_error(error::no_memory);
  }
  // None on no memory: its records are walked.
  entry.layout = detail::walk_every_record ? nullptr : RecordLayout::make(entry.parts);
  std::memcpy(entry.text, format, n);
  entry.text[n] = '\0';
  entry.whole = std::memchr(entry.text, '\0', n) == nullptr;
  entry.length = n;
  entry.used = true;
  return hit(entry, format, length, bytes);
}

TemplateUse TemplateCache::hit(Entry& entry, const char* format, std::int32_t length, std::size_t bytes) noexcept {
  last_hit_ = &entry;
  last_use_ = {&entry.parts, entry.layout};
  last_constant_ = platform::current().constant_bytes(format, bytes) ? format : nullptr;
  last_constant_length_ = length;
  return last_use_;
}

const RecordLayout* TemplateCache::share_layout(const char* format, std::int32_t length) noexcept {
  const TemplateUse use = find(format, length, false);
  if (use.layout != nullptr) use.layout->share();
  return use.layout;
}

void TemplateCache::clear() {
  for (Entry& entry : entries_) {
    entry.used = false;
    RecordLayout::release(entry.layout);
    entry.layout = nullptr;
  }
  forget_constant();
  last_.forget();
  last_hit_ = entries_;
  next_slot_ = 0;
}

}  // namespace recio
