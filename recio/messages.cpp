// The message text of each run-time error, by its code (the number shown is 6000 + code).
#include <algorithm>
#include <iterator>

#include "recio/errors.hpp"
#include "recio/template_compiler.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"

namespace recio {
namespace {

struct Message {
  int code;
  std::string_view text;
};

// Kept in code order for the binary search below.
constexpr Message messages[] = {
    {error::integer_too_big, "integer overflow: the value exceeds the limit of its kind"},
    {error::integer_bad_character, "syntax error: an integer value holds a character it may not hold"},
    {error::real_beyond_double, "real value beyond the range of double precision"},
    {error::real_bad_form, "syntax error: the value is not a real number"},
    {error::real_beyond_single, "real value beyond the range of single precision"},
    {error::math_domain, "argument outside the domain of a math function"},
    {error::math_singularity, "singularity in a math function"},
    {error::math_overflow, "overflow in a math function"},
    {error::no_field_for_item, "the format has no field for a real item"},
    {error::second_number_sign, "a second number sign in an integer value with a base"},
    {error::bad_base, "the base of an integer value must lie from 2 to 36"},
    {error::unit_out_of_range, "unit number outside -32767 to 32767"},
    {error::console_line_too_long, "console line longer than 130 characters"},
    {error::invalid_name, "invalid file name or parameter"},
    {error::already_connected, "file already connected to another unit"},
    {error::access_denied, "access denied: the file cannot be opened"},
    {error::path_not_found, "path not found, or file name too long"},
    {error::too_many_open, "too many open files"},
    {error::no_free_slot, "too many units connected"},
    {error::cannot_open, "the file cannot be opened"},
    {error::not_connected, "unit not connected"},
    {error::write_refused, "write refused: access denied or lock violation"},
    {error::disk_full, "disk full"},
    {error::write_failed, "write to the file failed"},
    {error::read_failed, "read from the device failed"},
    {error::end_of_file, "end of file"},
    {error::repeat_count_zero, "repeat count of zero"},
    {error::second_repeat_count, "a second repeat count in one value"},
    {error::not_a_number_form, "a parenthesised or quoted value given to a number"},
    {error::record_too_long, "record longer than allowed"},
    {error::no_memory, "not enough memory"},
    {error::en_es_width, "invalid width in an EN or ES field of the format"},
    {error::zero_exponent_width, "zero exponent width in the format"},
    {error::missing_number, "a number is missing in the format"},
    {error::no_parenthesis, "the format does not begin with '('"},
    {error::zero_tab, "zero tab position in the format"},
    {error::count_not_allowed, "a count stands where none is allowed in the format"},
    {error::count_required, "H or P without a count in the format"},
    {error::groups_too_deep, "groups nested more than 16 deep in the format"},
    {error::missing_period, "a period is missing in a field of the format"},
    {error::unfinished_format, "the format ends before its closing parenthesis"},
    {error::unexpected_character, "unexpected character in the format"},
    {error::minimum_above_width, "minimum digits above the field width in the format"},
    {error::number_too_big, "a number above 2147483647 in the format"},
};

static_assert(std::is_sorted(std::begin(messages), std::end(messages),
                             [](const Message& a, const Message& b) { return a.code < b.code; }));

constexpr bool has_message(int code) {
  return std::any_of(std::begin(messages), std::end(messages),
                     [code](const Message& m) { return m.code == code && !m.text.empty(); });
}

constexpr bool texts_differ() {
  for (auto a = std::begin(messages); a != std::end(messages); ++a)
    for (auto b = a + 1; b != std::end(messages); ++b)
      if (a->text == b->text) return false;
  return true;
}
static_assert(texts_differ(), "two errors share a message");

// The limits two messages name, held to the constants they come from: the text names the
// number as a whole (no digit beside it), whatever its words.
constexpr std::string_view text_of(int code) {
  for (const Message& m : messages)
    if (m.code == code) return m.text;
  return {};
}
constexpr bool names_number(std::string_view text, long long n) {
  char digits[20] = {};
  std::size_t count = 0;
  for (; n > 0 || count == 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = 0; at + count <= text.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < count; ++k) same = same && text[at + k] == digits[count - 1 - k];
    if (same && (at == 0 || !is_digit(text[at - 1])) && (at + count == text.size() || !is_digit(text[at + count])))
      return true;
  }
  return false;
}
static_assert(names_number(text_of(error::groups_too_deep), MAX_GROUPS), "the message names MAX_GROUPS");
// A console line holds its characters and the CR LF behind them.
static_assert(names_number(text_of(error::console_line_too_long), CONSOLE_CAPACITY - 2),
              "the message names the characters of a console line");

// Every named error has its message, and every message belongs to a named error.
#define RECIO_CHECK_MESSAGE(name, code) \
  static_assert(has_message(error::name), "run-time error " #code " (" #name ") has no message");
RECIO_STATEMENT_ERRORS(RECIO_CHECK_MESSAGE)
#undef RECIO_CHECK_MESSAGE
#define RECIO_COUNT_ERROR(name, code) +1  // NOLINT(bugprone-macro-parentheses): a term of the sum 0 +1 +1 ...
static_assert(std::size(messages) == 0 RECIO_STATEMENT_ERRORS(RECIO_COUNT_ERROR));
#undef RECIO_COUNT_ERROR

}  // namespace

std::string_view message_text(int code) {
  const Message* found = std::lower_bound(std::begin(messages), std::end(messages), code,
                                          [](const Message& m, int c) { return m.code < c; });
  if (found != std::end(messages) && found->code == code) return found->text;
  return "run-time error";
}

}  // namespace recio
