#include "recio/layout_write.hpp"

#include "recio/records_ahead.hpp"

namespace recio {

namespace {

// Lays out the record of the `count` items `real(k)` into `memo` and marks it as that record;
// false, the memo forgotten, where it holds no record of that many items or characters.
template <typename Real>
bool lay_out_into(LaidRecord& memo, const RecordLayout& layout, std::size_t count, Real real) noexcept {
  if (!layout.takes(count) || !LaidRecord::takes(count, layout.width(count))) {
    memo.forget();
    return false;
  }
  layout.lay_out(real, count, memo.bytes(), memo.bytes() + LaidRecord::WIDTH);
  memo.note(layout.identity(), count, real);
  return true;
}

}  // namespace

LaidOut write_across(const RecordLayout& layout, const Item* items, std::size_t count, LaidRecord& last,
                     const LaidRecord* memo) {
  if (memo == nullptr) {
    if (!lay_out_into(last, layout, count, [items](std::size_t k) { return items[k].real; })) return LaidOut::not_taken;
    memo = &last;
  }
  output_record().put(reinterpret_cast<const char*>(memo->bytes()), layout.width(count));
  return LaidOut::placed;
}

void lay_out_ahead(const RecordLayout& layout, const RealBits* items, int count, LaidRecord& out) noexcept {
  if (count < 0) {
    out.forget();
    return;
  }
  lay_out_into(out, layout, static_cast<std::size_t>(count), [items](std::size_t k) { return items[k]; });
}

}  // namespace recio
