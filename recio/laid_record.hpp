// A record laid out ahead of its statement, on any thread, and the real items it holds
// (records_ahead.hpp says how such a record is laid out and offered).
#pragma once

#include <bit>
#include <cstdint>

namespace recio {

// One real item of a record laid out ahead, as `put_single` or `put_double` takes it.
struct RealValue {
  std::uint64_t bits = 0;
  bool single = false;
  static RealValue of(float value) noexcept { return {std::bit_cast<std::uint32_t>(value), true}; }
  static RealValue of(double value) noexcept { return {std::bit_cast<std::uint64_t>(value), false}; }
};

// A record laid out ahead: the plan's mark, the items it was laid out for, and its bytes.
struct LaidRecord {
  static constexpr int MOST_ITEMS = 2;  // the records laid out ahead hold this many items at most
  static constexpr int WIDTH = 32;      // ... and this many characters
  std::uint64_t plan = 0;               // 0: nothing laid out here
  std::uint64_t bits[MOST_ITEMS] = {};
  bool single[MOST_ITEMS] = {};
  std::int32_t count = 0;
  std::uint8_t bytes[WIDTH] = {};
};

}  // namespace recio
