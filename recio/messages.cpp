// The message text of each run-time error, by its code (the number shown is 6000 + code).
#include <algorithm>
#include <iterator>

#include "recio/termination.hpp"

namespace recio {
namespace {

struct Message {
  int code;
  std::string_view text;
};

// Kept in code order for the binary search below.
constexpr Message messages[] = {
    {100, "integer overflow: the value exceeds the limit of its kind"},
    {101, "syntax error: an integer value holds a character it may not hold"},
    {102, "real value beyond the range of double precision"},
    {103, "syntax error: the value is not a real number"},
    {104, "real value beyond the range of single precision"},
    {201, "argument outside the domain of a math function"},
    {202, "singularity in a math function"},
    {203, "overflow in a math function"},
    {206, "the format has no field for a real item"},
    {302, "a second number sign in an integer value with a base"},
    {303, "the base of an integer value must lie from 2 to 36"},
    {314, "unit number outside -32767 to 32767"},
    {407, "console line longer than 130 characters"},
    {412, "invalid file name or parameter"},
    {413, "file already connected to another unit"},
    {414, "access denied: the file cannot be opened"},
    {416, "path not found, or file name too long"},
    {417, "too many open files"},
    {418, "too many units connected"},
    {419, "the file cannot be opened"},
    {420, "unit not connected"},
    {421, "write refused: access denied or lock violation"},
    {422, "disk full"},
    {423, "write to the file failed"},
    {500, "read from the device failed"},
    {501, "end of file"},
    {502, "repeat count of zero"},
    {503, "a second repeat count in one value"},
    {504, "a parenthesised or quoted value given to a number"},
    {601, "record longer than allowed"},
    {700, "not enough memory"},
    {800, "too many modes: at most 50 modes are allowed"},
    {801, "the sweep never ends: the step does not change the temperature"},
    {971, "invalid width in an EN or ES field of the format"},
    {972, "zero exponent width in the format"},
    {980, "a number is missing in the format"},
    {981, "the format does not begin with '('"},
    {982, "zero tab position in the format"},
    {983, "a count stands where none is allowed in the format"},
    {984, "H or P without a count in the format"},
    {986, "groups nested more than 16 deep in the format"},
    {987, "a period is missing in a field of the format"},
    {988, "the format ends before its closing parenthesis"},
    {989, "unexpected character in the format"},
    {990, "minimum digits above the field width in the format"},
    {991, "a number above 2147483647 in the format"},
};

static_assert(std::is_sorted(std::begin(messages), std::end(messages),
                             [](const Message& a, const Message& b) { return a.code < b.code; }));

}  // namespace

std::string_view message_text(int code) {
  const Message* found = std::lower_bound(std::begin(messages), std::end(messages), code,
                                          [](const Message& m, int c) { return m.code < c; });
  if (found != std::end(messages) && found->code == code) return found->text;
  return "run-time error";
}

}  // namespace recio
