// The memo of a laid-out record: which layout laid it out (its identity), the real items it
// was laid out for, and its bytes. The layer keeps one for the last record a statement laid out;
// the program's threads fill one per row laid out ahead (records_ahead.hpp).
#pragma once

#include <cstdint>

#include "recio/real_bits.hpp"

namespace recio {

struct LaidRecord {
  static constexpr int MOST_ITEMS = 2;  // a record of more items is laid out every time
  static constexpr int WIDTH = 32;      // ... and so is a wider one
  std::uint64_t layout = 0;             // the identity of the layout; 0: nothing laid out here
  std::int32_t count = 0;
  RealBits items[MOST_ITEMS] = {};
  std::uint8_t bytes[WIDTH] = {};
};

}  // namespace recio
