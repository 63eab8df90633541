// The control characters of records and the letter case rule the layer uses (ASCII only:
// the other bytes of a single-byte text are never changed). Internal to the layer.
#pragma once

#include <cstdint>

namespace recio {

inline constexpr std::uint8_t TAB = 0x09;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t CTRL_Z = 0x1A;

// The letter in upper case; any other byte as it is.
constexpr int to_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace recio
