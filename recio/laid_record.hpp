// The memo of a laid-out record: which layout laid it out (its identity), the real items it
// was laid out for, and its bytes. The layer keeps one for the last record a statement laid out;
// the program's threads fill one per row laid out ahead (records_ahead.hpp). What it holds is
// changed only by its own functions, which keep its items within MOST_ITEMS.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/real_bits.hpp"

namespace recio {

class LaidRecord {
 public:
  static constexpr int MOST_ITEMS = 2;  // a record of more items is laid out every time
  static constexpr int WIDTH = 32;      // ... and so is a wider one

  // Whether a memo holds a record of `count` items and `width` characters.
  static constexpr bool takes(std::size_t count, std::int32_t width) noexcept {
    return count <= static_cast<std::size_t>(MOST_ITEMS) && width <= WIDTH;
  }

  // The identity of the layout that laid out the record held; 0 when none is held.
  std::uint64_t layout() const noexcept { return layout_; }
  // The record's bytes (WIDTH of them, the record first).
  const std::uint8_t* bytes() const noexcept { return bytes_; }
  std::uint8_t* bytes() noexcept { return bytes_; }

  // Whether the record held is the one the layout of identity `layout` laid out for the
  // `count` items, `real(k)` being the k-th: that layout's, for items of the same kinds and bits.
  template <typename Real>
  bool holds(std::uint64_t layout, std::size_t count, Real real) const noexcept {
    if (layout_ != layout || static_cast<std::size_t>(count_) != count) return false;
    for (std::size_t k = 0; k < count; ++k) {
      if (items_[k] != real(k)) return false;
    }
    return true;
  }
  // Marks the bytes as the record the layout of identity `layout` laid out for the `count`
  // items; a record of more items than a memo holds is forgotten instead.
  template <typename Real>
  void note(std::uint64_t layout, std::size_t count, Real real) noexcept {
    if (count > static_cast<std::size_t>(MOST_ITEMS)) {
      forget();
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      // Member by member: a copy of the whole went through memory for its padding.
      const RealBits item = real(k);
      items_[k].bits = item.bits;
      items_[k].single = item.single;
    }
    count_ = static_cast<std::int32_t>(count);
    layout_ = layout;
  }
  // From now on the memo holds no record: the one way one is forgotten.
  void forget() noexcept { layout_ = 0; }

 private:
  std::uint64_t layout_ = 0;  // 0: nothing laid out here (no layout has identity 0)
  std::int32_t count_ = 0;
  RealBits items_[MOST_ITEMS] = {};
  std::uint8_t bytes_[WIDTH] = {};
};

}  // namespace recio
