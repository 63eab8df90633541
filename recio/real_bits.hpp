// A real item as stored: the 32 bits of a single-precision value or the 64 bits of a
// double-precision one. The one form of a real item wherever its bits are kept apart from its
// statement: the editing of its digits, the memo of a laid-out record, the records laid out
// ahead.
#pragma once

#include <bit>
#include <cstdint>

namespace recio {

struct RealBits {
  std::uint64_t bits = 0;
  bool single = false;
  bool operator==(const RealBits&) const = default;
};
inline RealBits real_bits(float value) noexcept { return {std::bit_cast<std::uint32_t>(value), true}; }
inline RealBits real_bits(double value) noexcept { return {std::bit_cast<std::uint64_t>(value), false}; }

}  // namespace recio
