// Fixed-point editing (Fw.d) from the bits of the value.
//
// A field is edited in three steps, each written once: the digits it shows, rounded half up
// at its last decimal (`Rounded`), the length of its text by one sign rule, one zero rule and
// one length rule (`text_length`), and the text written by one finisher (`put_text_leftwards`),
// into an editing buffer or placed in its w positions (`place_field`: a text of at most eight
// characters built there as one word, any other by the finisher; in line, the everyday field's
// text of up to sixteen places in two words: `place_looked_up`, `place_wide`). The digits come
// the general way, from the 17 significant digits of the value (decimal_digits.hpp,
// `round_at`), or, for a value the one predicate `direct_admits` lets through, straight from
// its bits (`round_direct`), which gives the same digits or gives way to the general one.
#include "recio/fixed_point.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "recio/characters.hpp"

namespace recio {

using detail::Parts;
#ifdef __SIZEOF_INT128__
using detail::u128;
#endif

namespace {

// 10^0 ... 10^19 in 64 bits.
struct Pow10 {
  std::uint64_t value[20];
  constexpr Pow10() : value() {
    value[0] = 1;
    for (int i = 1; i < 20; ++i) value[i] = value[i - 1] * 10;
  }
};
constexpr Pow10 POW10;
constexpr std::uint64_t pow10_64(int k) { return POW10.value[k]; }

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// ---- The digits a field shows, and the one finisher that writes them.

// The digits of a field through its d-th decimal: the value's sign, the integer digits I (none
// where I <= 0), and the shown digits as one integer followed by `zeros` zeros. Both roundings
// give this: the general one (`round_at`) and the direct one (`round_direct`).
struct Rounded {
  bool negative = false;
  std::int64_t I = 0;
  std::uint64_t shown = 0;
  std::int64_t zeros = 0;
};

// The sign rule: a field that shows only zeros has no sign.
constexpr bool shows_minus(const Rounded& r) noexcept { return r.negative && r.shown != 0; }

// The length rule: the sign (or the plus), the integer digits, a lone 0 where nothing else would
// stand before the point and no decimals follow it (the zero rule), the point, the d decimals.
constexpr std::int64_t text_length(const Rounded& r, std::int64_t d, bool plus) noexcept {
  return ((shows_minus(r) || plus) ? 1 : 0) + (r.I > 0 ? r.I : 0) + (r.I <= 0 && d == 0 ? 1 : 0) + 1 + d;
}

// q / 10^k for k in 0..16, each a division by a constant (a multiplication), since the power
// of the everyday field stays the same over many rows.
// Inlined: on the everyday field's path the call and its jump cost more than the division.
[[gnu::always_inline]] inline std::uint64_t divide_by_pow10(std::uint64_t q, int k) noexcept {
  switch (k) {
    case 0: return q;
    case 1: return q / 10ULL;
    case 2: return q / 100ULL;
    case 3: return q / 1000ULL;
    case 4: return q / 10000ULL;
    case 5: return q / 100000ULL;
    case 6: return q / 1000000ULL;
    case 7: return q / 10000000ULL;
    case 8: return q / 100000000ULL;
    case 9: return q / 1000000000ULL;
    case 10: return q / 10000000000ULL;
    case 11: return q / 100000000000ULL;
    case 12: return q / 1000000000000ULL;
    case 13: return q / 10000000000000ULL;
    case 14: return q / 100000000000000ULL;
    case 15: return q / 1000000000000000ULL;
    default: return q / 10000000000000000ULL;
  }
}

// The number of decimal digits of v < 10^19 (none for 0): from its bits, log10(2) being
// 1233 / 2^12 near enough for them, one compare deciding the last digit.
constexpr int digit_count(std::uint64_t v) noexcept {
  const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return t + (v >= pow10_64(t) ? 1 : 0);
}

// The digits of `v` written leftwards from o (none for 0); returns where they start.
[[gnu::always_inline]] inline char* put_integer(char* o, std::uint64_t v) noexcept {
  for (; v >= 100; v /= 100) {
    o -= 2;
    std::memcpy(o, DIGIT_PAIRS + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    o -= 2;
    std::memcpy(o, DIGIT_PAIRS + 2 * v, 2);
  } else if (v > 0) {
    *--o = static_cast<char>('0' + v);
  }
  return o;
}

// The `count` decimals of `part` (below 10^count) written leftwards from o; returns where they
// start. Inlined: with the count known when compiled, it is a few multiplications.
[[gnu::always_inline]] inline char* put_decimals(char* o, std::uint64_t part, std::int64_t count) noexcept {
  for (; count >= 2; count -= 2) {
    o -= 2;
    std::memcpy(o, DIGIT_PAIRS + 2 * (part % 100), 2);
    part /= 100;
  }
  if (count == 1) *--o = static_cast<char>('0' + part % 10);
  return o;
}

// The finisher: writes the field text of `r` (text_length(r, d, plus) characters) leftwards so
// that it ends at `end`. D >= 0: the decimals are D, known when compiled, so that where the
// shown digits reach the last decimal (no zeros behind them: the direct rounding's digits
// always) the split at the point and the decimals are constants; D < 0: `decimals`.
template <int D>
[[gnu::always_inline]] inline void put_text_leftwards(const Rounded& r, std::int64_t decimals, bool plus,
                                                      char* end) noexcept {
  const std::int64_t d = D >= 0 ? D : decimals;
  char* o = end;
  const std::uint64_t v = r.shown;
  std::int64_t zeros = r.zeros;
  std::uint64_t integer_part = 0;
  if (D >= 0 && zeros == 0) {
    integer_part = divide_by_pow10(v, static_cast<int>(d));
    o = put_decimals(o, v - integer_part * pow10_64(static_cast<int>(d)), d);
  } else {
    std::int64_t left = d;  // decimals still to write
    if (zeros > 0) {        // the decimals past the shown digits
      const std::int64_t z = zeros < left ? zeros : left;
      o -= z;
      std::memset(o, '0', static_cast<std::size_t>(z));
      left -= z;
      zeros -= z;
    }
    // The shown digits split at the point: at most 17 digits, so past 16 decimals nothing of
    // them stands before it.
    integer_part = left <= 16 ? divide_by_pow10(v, static_cast<int>(left)) : 0;
    o = put_decimals(o, left <= 16 ? v - integer_part * pow10_64(static_cast<int>(left)) : v, left);
  }
  *--o = '.';
  if (zeros > 0) {  // integer digits past the shown ones
    o -= zeros;
    std::memset(o, '0', static_cast<std::size_t>(zeros));
  }
  o = put_integer(o, integer_part);
  if (r.I <= 0 && d == 0) *--o = '0';
  if (shows_minus(r))
    *--o = '-';
  else if (plus)
    *--o = '+';
}

// The one placement rule in the w positions at `out`: w asterisks when the text of `length`
// characters is longer, and nullptr; else the blanks in front of it, and the end of the field,
// from which the finisher writes the text leftwards (over any of the eight positions blanked at
// once).
inline char* place_in_width(char* out, std::int32_t w, std::int64_t length) noexcept {
  if (w > FIELD_MAX) __builtin_unreachable();  // so the editing buffer's bound is known to hold
  if (field_overflows(length, w)) {
    std::memset(out, '*', static_cast<std::size_t>(w));
    return nullptr;
  }
  fill_blanks(out, w - length, w);
  return out + w;
}

// ---- A short field text built in one word.

// Two numbers below 10^4, one in each half of x, split into their four digits, one a byte, the
// first digit in the half's lowest byte: the halves of four digits split into two of two, then
// into single digits, each split by one multiplication and shift for all lanes at once. No
// lane's product reaches the next lane (9999 x 10486 < 2^27, 99 x 103 < 2^14), the quotients
// are exact below 10^4 and 10^2, and (x << 16) - q x (100 x 2^16 - 1) is q beside the
// remainder x - 100 q moved up a lane, in one multiplication.
constexpr std::uint64_t digit_lanes(std::uint64_t x) noexcept {
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = (x << 16) - hundreds * ((100 << 16) - 1);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  return (x << 8) - tens * ((10 << 8) - 1);
}

// The shown digits v < 10^7 of a field with d <= 7 decimals as the values 0 to 9 of eight bytes,
// the k-th place from the left of the text's last eight in byte k (the word's first byte in
// memory on a little-endian machine, the only one that builds it): the integer digits, the
// point's place (0), the d decimals; the eight digits of v, the integer ones moved one place
// left for the point.
template <int D>
[[gnu::always_inline]] inline std::uint64_t short_digits(std::uint64_t v, std::int64_t d) noexcept {
  const auto v32 = static_cast<std::uint32_t>(v);
  const std::uint32_t high = v32 / 10000;
  const std::uint64_t digits = digit_lanes(high | (static_cast<std::uint64_t>(v32 - high * 10000) << 32));
  const std::uint64_t decimal_bytes = d == 0 ? 0 : ~0ULL << (8 * (8 - d));
  return (digits & decimal_bytes) | ((digits & ~decimal_bytes) >> 8);
}

// What turns the first k places of the word into blanks ('0' - 0x10 is ' '), and what then turns
// the last of them into a minus ('-' - ' '), for k = 0 to 7.
struct LeadMasks {
  std::uint64_t blanks[8];
  std::uint64_t minus[8];
  constexpr LeadMasks() : blanks(), minus() {
    for (int k = 1; k < 8; ++k) {
      blanks[k] = 0x1010101010101010ULL >> (64 - 8 * k);
      minus[k] = static_cast<std::uint64_t>('-' - ' ') << (8 * (k - 1));
    }
  }
};
constexpr LeadMasks LEAD;

// The eight characters of the everyday field with three decimals, looked up in two halves: the
// integer part below 10^4 right-justified in four places behind blanks (none shown for 0, as
// decimals follow), and the point and the three decimals. Four characters a word, the first in
// its lowest byte (read only on a little-endian machine).
struct ThreeDecimals {
  std::uint32_t integer[10000];
  std::uint32_t decimals[1000];
  constexpr ThreeDecimals() : integer(), decimals() {
    for (std::uint32_t i = 0; i < 10000; ++i) {
      std::uint32_t text = 0x20202020;
      for (std::uint32_t v = i, place = 3; v > 0; v /= 10, --place)
        text = (text & ~(0xFFu << (8 * place))) | ((0x30u + v % 10) << (8 * place));
      integer[i] = text;
    }
    for (std::uint32_t i = 0; i < 1000; ++i)
      decimals[i] = '.' | ((0x30u + i / 100) << 8) | ((0x30u + i / 10 % 10) << 16) | ((0x30u + i % 10) << 24);
  }
};
constexpr ThreeDecimals THREE_DECIMALS;

// The field text of `r` (no plus sign) placed in the w positions at `out` as one word where it
// is at most eight characters long and the shown digits reach its last decimal (below 10^7,
// d <= 7), in a field of eight positions or more (IN_LINE: at most 16, so that no call is made):
// the digits and the point, the zeros in front of the first place that shows turned into blanks
// (the first integer digit not 0, else the point, or the lone 0 in front of it where no decimals
// follow), the sign in front, stored as the field's last eight positions behind blanks. Returns
// false, writing nothing, for any other text. Three decimals are looked up, blanks and all
// (THREE_DECIMALS).
template <int D, bool IN_LINE>
[[gnu::always_inline]] inline bool place_word(const Rounded& r, std::int32_t w, std::int64_t decimals,
                                              char* out) noexcept {
  const std::int64_t d = D >= 0 ? D : decimals;
  if (std::endian::native != std::endian::little || d > 7 || r.zeros != 0 || r.shown >= 10000000ULL) return false;
  std::uint64_t word = 0;
  unsigned lead = 0;  // the blanks in front of the text's first place
  if constexpr (D == 3) {
    const auto v = static_cast<std::uint32_t>(r.shown);
    const std::uint32_t integer = v / 1000;
    word = THREE_DECIMALS.integer[integer] |
           (static_cast<std::uint64_t>(THREE_DECIMALS.decimals[v - integer * 1000]) << 32);
    if (shows_minus(r))  // the point is not a blank
      lead = static_cast<unsigned>(std::countr_zero(word ^ 0x2020202020202020ULL)) / 8;
  } else {
    const std::uint64_t digits = short_digits<D>(r.shown, d);
    const std::int64_t shows = d == 0 ? 6 : 7 - d;  // the place that shows whatever stands before it
    lead = static_cast<unsigned>(std::countr_zero(digits | (1ULL << (8 * shows)))) / 8;
    const std::uint64_t characters =
        0x3030303030303030ULL - (static_cast<std::uint64_t>('0' - '.') << (8 * (7 - d)));
    word = (digits | characters) - LEAD.blanks[lead];
  }
  if (shows_minus(r)) {
    if (lead == 0) return false;  // nine characters
    word += LEAD.minus[lead];
  }
  // The w - 8 blanks eight at a time, the last eight over the word's place, then the word. The
  // everyday field's eight positions first: the word alone.
  constexpr std::uint64_t eight_blanks = 0x2020202020202020ULL;
  if (w == 8) {
    std::memcpy(out, &word, 8);
    return true;
  }
  if (w < 8 || (IN_LINE && w > 16)) return false;
  for (std::int32_t i = 0; i < w - 8; i += 8) std::memcpy(out + i, &eight_blanks, 8);
  std::memcpy(out + w - 8, &word, 8);
  return true;
}

// Stores the last sixteen places of a field of `w` positions (8 to 16) at `out`, held in two
// words, the first place in each word's lowest byte: the high word's places that fall inside the
// field, as its first eight positions (the rest of them written over next), then the low word
// as its last eight.
[[gnu::always_inline]] inline void store_sixteen(char* out, std::int32_t w, std::uint64_t high, std::uint64_t low) noexcept {
  if (w > 8) {
    const std::uint64_t inside = w == 16 ? high : high >> (8 * (16 - w));
    std::memcpy(out, &inside, 8);
  }
  std::memcpy(out + w - 8, &low, 8);
}

// Turns the blank at `place` (0 to 15) of sixteen places held in two words, as `store_sixteen`
// takes them, into the minus sign.
[[gnu::always_inline]] inline void put_minus_at(unsigned place, std::uint64_t& high, std::uint64_t& low) noexcept {
  constexpr auto minus_over_blank = static_cast<std::uint64_t>('-' - ' ');
  if (place < 8)
    high += minus_over_blank << (8 * place);
  else
    low += minus_over_blank << (8 * (place - 8));
}

// The field text of `r` (no plus sign) with D = 4 to 6 decimals and an integer part below 10^4
// placed in line in its 8 to 16 positions at `out`, looked up as three decimals are
// (THREE_DECIMALS): the integer part behind its blanks, the point and the decimals but the last
// three (the first bytes of the entry of those decimals followed by zeros), the last three (the
// entry but its point), laid as the field's last sixteen places in two words. Returns false,
// writing nothing, for any other text, or one longer than w.
template <int D>
[[gnu::always_inline]] inline bool place_looked_up(const Rounded& r, std::int32_t w, char* out) noexcept {
  static_assert(D >= 4 && D <= 6);
  if (std::endian::native != std::endian::little || r.zeros != 0 || r.shown >= std::min(pow10_64(4 + D), pow10_64(9)) ||
      w < 8 || w > 16)
    return false;
  constexpr auto unit = static_cast<std::uint32_t>(pow10_64(D));
  constexpr int length = D + 5;  // without a sign
  const auto shown = static_cast<std::uint32_t>(r.shown);  // below 10^9: the in-line cut
  const std::uint32_t integer = shown / unit;
  const std::uint32_t fraction = shown - integer * unit;
  const std::uint32_t first = fraction / 1000;
  const std::uint32_t last = fraction - first * 1000;
  const std::uint32_t integer_text = THREE_DECIMALS.integer[integer];
  const std::uint32_t point_and_first =
      THREE_DECIMALS.decimals[first * pow10_64(6 - D)] & (0xFFFFFFFFu >> (8 * (6 - D)));
  // Laid as the last sixteen places, the first eight in `front`, the last eight in `back`: the
  // integer part from place 16 - length, the point and the first decimals from place 20 - length,
  // the last three decimals in places 13 to 15.
  constexpr int at = 16 - length;  // 5 to 7
  std::uint64_t front =
      (0x2020202020202020ULL >> (8 * (8 - at))) | (static_cast<std::uint64_t>(integer_text) << (8 * at));
  std::uint64_t back = (integer_text >> (8 * (8 - at))) |
                       (static_cast<std::uint64_t>(point_and_first) << (8 * (at + 4 - 8))) |
                       (static_cast<std::uint64_t>(THREE_DECIMALS.decimals[last] >> 8) << 40);
  const bool minus = shows_minus(r);
  if (minus || w <= length) {
    // The integer part's blanks (the point is none).
    const auto blanks =
        static_cast<unsigned>(std::countr_zero((integer_text ^ 0x20202020ULL) | (1ULL << 32))) / 8;
    if (length - static_cast<std::int64_t>(blanks) + (minus ? 1 : 0) > w) return false;
    if (minus) put_minus_at(at + blanks - 1, front, back);
  }
  store_sixteen(out, w, front, back);
  return true;
}

// The field text of `r` (no plus sign) placed in line in its 8 to 16 positions at `out` as the
// field's last sixteen places held in two words, where the shown digits reach its last decimal
// (below 10^9, d <= 7): the nine digits of the shown integer, the first one and then the eight
// the other way splits (`digit_lanes`), the integer ones moved one place left for the point, so
// that the high word holds the first two digits in its last two places; the zeros in front of
// the first place that shows turned into blanks, the sign in front. Returns false, writing
// nothing, where the text is longer than w (the finisher then writes the asterisks).
template <int D>
[[gnu::always_inline]] inline bool place_wide(const Rounded& r, std::int32_t w, std::int64_t decimals,
                                              char* out) noexcept {
  const std::int64_t d = D >= 0 ? D : decimals;
  if (std::endian::native != std::endian::little || d > 7 || r.zeros != 0 || r.shown >= 1000000000ULL || w < 8 ||
      w > 16)
    return false;
  const auto v = static_cast<std::uint32_t>(r.shown);
  const std::uint32_t first = v / 100000000;
  const std::uint32_t rest = v - first * 100000000;
  const std::uint32_t high = rest / 10000;
  const std::uint64_t digits = digit_lanes(high | (static_cast<std::uint64_t>(rest - high * 10000) << 32));
  const std::uint64_t decimal_bytes = d == 0 ? 0 : ~0ULL << (8 * (8 - d));
  std::uint64_t low = (digits & decimal_bytes) | ((digits & ~decimal_bytes) >> 8);
  std::uint64_t top = (static_cast<std::uint64_t>(first) << 48) | ((digits & 0xFF) << 56);
  const std::int64_t shows = d == 0 ? 6 : 7 - d;  // the place of the low word that always shows
  constexpr std::uint64_t eight_blanks = 0x2020202020202020ULL;
  const std::uint64_t characters = 0x3030303030303030ULL - (static_cast<std::uint64_t>('0' - '.') << (8 * (7 - d)));
  unsigned lead = 0;  // the blanks in front of the text's first place, of the sixteen
  if (top != 0) {
    lead = static_cast<unsigned>(std::countr_zero(top)) / 8;  // 6 or 7
    top = (top | 0x3030303030303030ULL) - LEAD.blanks[lead];
    low |= characters;
  } else {
    lead = 8 + static_cast<unsigned>(std::countr_zero(low | (1ULL << (8 * shows)))) / 8;
    top = eight_blanks;
    low = (low | characters) - LEAD.blanks[lead - 8];
  }
  const bool minus = shows_minus(r);
  if (16 - static_cast<std::int64_t>(lead) + (minus ? 1 : 0) > w) return false;
  if (minus) put_minus_at(lead - 1, top, low);
  store_sixteen(out, w, top, low);
  return true;
}

// The one placement in the w positions at `out` of the field text of `r` (no plus sign): w
// asterisks when it does not fit, else the text right-justified behind blanks, as one word
// where it can (place_word), else by the finisher.
template <int D>
[[gnu::always_inline]] inline void place_field(const Rounded& r, std::int32_t w, std::int64_t decimals,
                                               char* out) noexcept {
  const std::int64_t d = D >= 0 ? D : decimals;
  if (place_word<D, false>(r, w, d, out)) return;
  if (char* end = place_in_width(out, w, text_length(r, d, false))) put_text_leftwards<D>(r, d, false, end);
}

// ---- The general rounding: the 17 digits, rounded at the digits the field shows.

// Fw.d with scale factor `scale` of a finite value: its 17 digits rounded half up at the
// P = min(N, shown_digits) digits a single or a double shows (N = I + d, the digits through the
// d-th decimal), a carry through every digit adding one. A value below half a unit of the last
// place shows only zeros.
// `known`: the 17 digits when they are expanded already (else nullptr: expanded here, where
// the value shows any).
Rounded round_at(const Parts& p, std::int32_t d, std::int32_t scale, bool single,
                 const detail::Significant* known = nullptr) noexcept {
  Rounded r;
  r.negative = p.negative;
  if (p.m == 0) {  // zero of either sign: zeros through the d-th decimal
    r.zeros = d;
    return r;
  }
  // The decimal exponent lies at most 2 above the estimate (one off, one more for a carry of
  // the 17-digit rounding): a value surely below 10^-d needs no digits (nor has any below).
  if (known == nullptr &&
      static_cast<std::int64_t>(detail::estimate_exponent(p)) + 2 + scale < -static_cast<std::int64_t>(d)) {
    r.I = -static_cast<std::int64_t>(d);
    return r;
  }
  const detail::Significant s = known != nullptr ? *known : detail::significant_digits(p);
  r.I = static_cast<std::int64_t>(s.exponent) + scale;
  std::int64_t N = r.I + d;
  if (r.I < -static_cast<std::int64_t>(d)) {  // below half a unit of the last place
    r.I = -static_cast<std::int64_t>(d);
    return r;
  }
  const std::int64_t M = shown_digits(single);
  const int P = static_cast<int>(N < M ? N : M);  // 0 <= P <= 16
  // The first P + 1 of the 17 digits: the P shown and the one that decides.
  const std::uint64_t first = s.q / pow10_64(16 - P);
  r.shown = first / 10;
  int count = P;
  if (first % 10 >= 5 && ++r.shown == pow10_64(P)) {  // 99..9 carried into a new digit
    count = P + 1;
    ++r.I;
    ++N;
  }
  r.zeros = N - count;
  return r;
}

// ---- The direct rounding, from the bits.

// The widest significand of a single and of a double, in bits.
constexpr int significand_bits(bool single) noexcept { return single ? 24 : 53; }

// Whether m x 10^d, m any significand of the kind, stays below 2^63: the product is then made
// in 64 bits (a single's up to d = 11, a double's up to d = 3), else in 128.
constexpr bool product_in_64(bool single, int d) noexcept {
  return d <= 16 && significand_bits(single) + static_cast<int>(std::bit_width(pow10_64(d))) <= 63;
}

// The bits a double's m x 10^d (d <= 7, past 3) passes 64 by: dropped, the rest is made in 64
// bits. The integer part and the fraction's first bits stay exact wherever f - shift is at
// least the window's 27 bits (`split`): a double's everyday values in fields of up to 7 decimals.
constexpr int product_shift(int d) noexcept {
  return significand_bits(false) + static_cast<int>(std::bit_width(pow10_64(d))) - 64;
}

// How the direct rounding makes m x 10^d (see round_direct).
enum class Product : std::uint8_t { narrow, shifted, wide };

// The one predicate that admits a value to the direct rounding: a finite nonzero value with a
// fraction (e < 0) whose bits below the point are fewer than 127, under at most 16 decimals.
// Within it the direct rounding still gives way (returns false) where the digits the field
// shows reach 10^shown_digits, or the remainder lies too near the half to tell.
constexpr bool direct_admits(const Parts& p, std::int32_t d) noexcept {
  return d <= 16 && p.e < 0 && p.e > -127 && p.kind == RealClass::finite && p.m != 0;
}

// The integer part of x / 2^f (1 <= f < the bits of T), and how the value rounds at the
// half: `up` 1 up, 0 down, -1 where the direct way gives way: the integer part reaches `cut`, or
// the fraction lies within the window just below the half where rounding the 17 digits first
// would carry it to the half. The window covers half a unit of the 17th digit, which lies r
// decimals past the point: with the integer part below 10^9 (at most 9 digits, r >= 8:
// 0.5e-8 < 2^-27, a window about one fraction in 10^8 falls in), else below 10^16 (r >= 1:
// 0.05 < 2^-4). The fraction is moved to the top bits, so that the half is its top bit and the
// window the fractions whose first bits are a 0 and then only ones. Returned in registers,
// never through memory.
struct Split {
  std::uint64_t whole = 0;
  int up = -1;
};
template <typename T>
[[gnu::always_inline]] inline Split split(T x, int f, std::uint64_t cut) noexcept {
  constexpr int BITS = static_cast<int>(sizeof(T)) * 8;
  const T integer = x >> f;
  if (integer >= cut) return {};  // compared whole: in 128 bits it may pass 2^64
  const auto whole = static_cast<std::uint64_t>(integer);
  const T fraction = x << (BITS - f);
  const int window = whole < 1000000000ULL ? 27 : 4;  // its bits
  const T top = fraction >> (BITS - window);  // the fraction's first `window` bits
  if (top == (static_cast<T>(1) << (window - 1)) - 1) return {};
  return {whole, static_cast<int>(top >> (window - 1))};
}

// The digits of an admitted value straight from the bits, without the 17 digits: X = v x 10^d
// is m x 10^d / 2^f exactly, its integer part S and remainder come from one product, and the
// field shows S + 1 when the remainder is at least a half, else S. That is `round_at`'s
// rounding where S is below 10^shown_digits (S has no more digits than the value shows: the
// shown digits are then all of X's digits, nothing rounded at the 7th or 16th) and the
// remainder lies outside the window below the half that rounding to 17 digits first could
// carry to it (`split`); false elsewhere, and where S reaches `cut` (at most 10^shown_digits).
// A value below half a unit of the last place has S = 0 and a remainder below the half: zeros,
// which the sign rule leaves without a sign. `narrow` tells whether the product is made in 64
// bits (see `product_in_64`), `shifted` that it is made in 128 and its last `shift` bits
// dropped (`product_shift`), else it is kept in 128. The integer digits I are left for the
// placement to count where it needs them (`integer_digits`).
template <int D>
[[gnu::always_inline]] inline bool round_direct(const Parts& p, std::int32_t decimals, Product product,
                                                std::uint64_t cut, Rounded& r) noexcept {
  const std::int32_t d = D >= 0 ? D : decimals;
  const int f = -p.e;
  Split s;
  if (product == Product::narrow) {
    s = split(p.m * pow10_64(d), f, cut);
  } else {
#ifdef __SIZEOF_INT128__
    const u128 wide = static_cast<u128>(p.m) * pow10_64(d);  // below 2^107
    if (product == Product::shifted) {
      const int shift = product_shift(d) > 0 ? product_shift(d) : 0;  // past 0 wherever it is made
      s = split(static_cast<std::uint64_t>(wide >> shift), f - shift, cut);
    } else {
      s = split(wide, f, cut);
    }
#else
    return false;
#endif
  }
  if (s.up < 0) return false;
  r.negative = p.negative;
  r.shown = s.whole + static_cast<std::uint64_t>(s.up);
  r.zeros = 0;
  return true;
}

// The integer digits of the direct rounding's digits under d decimals.
inline std::int64_t integer_digits(const Rounded& r, std::int32_t d) noexcept {
  return digit_count(divide_by_pow10(r.shown, d));
}

// The field of any value in its w positions by the general rounding, placed and finished as
// the direct one is. Out of line: the everyday field never takes it.
[[gnu::noinline]] void edit_field_general(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  const Parts p = detail::decompose(value);
  if (p.kind != RealClass::finite) {
    char text[FIELD_MAX];
    edit_fixed(value, w, d, 0, false, text, FIELD_MAX);
    std::memcpy(out, text, static_cast<std::size_t>(w));
    return;
  }
  place_field<-1>(round_at(p, d, 0, value.single), w, d, out);
}

// What the direct way did with a field: placed it, or gave way to the general one, or (in line
// only) left it to the direct way out of line, for a product it does not make in line, a text
// it does not place in line, or digits past the ones placed in line (their rounding may still
// hold).
enum class Way : std::uint8_t { done, general, aside };

// The field of `value` under Fw.d in its w positions by the direct rounding, where the
// predicate admits the value and the rounding holds; nothing written elsewhere. IN_LINE: only
// a product in 64 bits (made so, or with its last bits dropped) and a text of at most sixteen
// places in 8 to 16 positions are taken, so that the everyday field's function makes no call
// but its last.
// W > 0: the field's width, known when compiled (else `width`). SINGLE: the kind of `value`,
// each kind's path its own.
template <int D, bool IN_LINE, int W, bool SINGLE>
[[gnu::always_inline]] inline Way edit_direct_of(RealBits value, std::int32_t width, std::int32_t decimals,
                                                 char* out) noexcept {
  const std::int32_t d = D >= 0 ? D : decimals;
  const std::int32_t w = W > 0 ? W : width;
  value.single = SINGLE;
  const Parts p = detail::decompose(value);
  const int f = -p.e;
  const bool narrow = product_in_64(value.single, d) && f < 64;
  // In line, a double's product past 64 bits with its last bits dropped, where that is exact.
  bool shifted = false;
#ifdef __SIZEOF_INT128__
  if (IN_LINE && !product_in_64(value.single, d) && !value.single && d <= 7) {
    const int kept = f - product_shift(d);
    shifted = kept >= 27 && kept < 64;
  }
#endif
  // In line, a fraction of fewer than 64 bits, else out of line (any value the predicate does
  // not admit among them): one test of the exponent, the predicate then known to hold.
  if (IN_LINE && !((narrow || shifted) && p.e < 0)) return Way::aside;
  if (!direct_admits(p, d)) return Way::general;
  // In line, a double's integer part below the digits placed in line (S below 10^9 whether or
  // not it rounds up, below 10^7 in eight positions): past it the rounding is taken again out of
  // line against its own cut.
  const std::uint64_t cut = value.single ? pow10_64(SINGLE_DIGITS)
                            : IN_LINE    ? pow10_64(W == 8 ? 7 : 9) - 1
                                         : pow10_64(DOUBLE_DIGITS);
  const Product product = narrow ? Product::narrow : shifted ? Product::shifted : Product::wide;
  Rounded r;
  if (!round_direct<D>(p, d, product, cut, r)) return IN_LINE && !value.single ? Way::aside : Way::general;
  if constexpr (IN_LINE && D >= 4 && D <= 6) return place_looked_up<D>(r, w, out) ? Way::done : Way::aside;
  if (place_word<D, IN_LINE>(r, w, d, out)) return Way::done;
  if (IN_LINE) return W != 8 && place_wide<D>(r, w, d, out) ? Way::done : Way::aside;
  r.I = integer_digits(r, d);
  if (char* end = place_in_width(out, w, text_length(r, d, false))) put_text_leftwards<D>(r, d, false, end);
  return Way::done;
}

template <int D, bool IN_LINE, int W = 0>
[[gnu::always_inline]] inline Way edit_direct(RealBits value, std::int32_t width, std::int32_t decimals,
                                              char* out) noexcept {
  return value.single ? edit_direct_of<D, IN_LINE, W, true>(value, width, decimals, out)
                      : edit_direct_of<D, IN_LINE, W, false>(value, width, decimals, out);
}

// The field by the direct way out of line, else the general way.
template <int D>
[[gnu::noinline]] void edit_field_aside(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  if (edit_direct<D, false>(value, w, d, out) != Way::done) edit_field_general(value, w, d, out);
}

// The field under Fw.d with D decimals (D < 0: `d`) in W positions (W = 0: `w`): the direct
// way, else the general one. One function for each D the table takes, and for the eight
// positions of the everyday field and the sixteen of its five decimals, so that each keeps only
// the registers its own path needs.
template <int D, int W = 0>
[[gnu::noinline]] void edit_field_with(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  const Way way = edit_direct<D, true, W>(value, w, d, out);
  if (way == Way::aside) return edit_field_aside<D>(value, w, d, out);
  if (way == Way::general) edit_field_general(value, w, d, out);
}

// The direct way with the program's decimals first, then the next ones a table takes, as
// constants.
[[gnu::always_inline]] inline bool edit_direct_by_decimals(RealBits value, std::int32_t w, std::int32_t d,
                                                           char* out) noexcept {
  if (d == 3) return edit_direct<3, false>(value, w, d, out) == Way::done;
  if (d == 4) return edit_direct<4, false>(value, w, d, out) == Way::done;
  if (d == 5) return edit_direct<5, false>(value, w, d, out) == Way::done;
  return edit_direct<-1, false>(value, w, d, out) == Way::done;
}

}  // namespace

FieldEditor field_editor(std::int32_t w, std::int32_t d) noexcept {
  if (d == 3) return w == 8 ? edit_field_with<3, 8> : edit_field_with<3>;
  if (d == 4) return edit_field_with<4>;
  if (d == 5) return w == 16 ? edit_field_with<5, 16> : edit_field_with<5>;
  return edit_field_with<-1>;
}

void edit_fixed_field(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  if (d == 3) return w == 8 ? edit_field_with<3, 8>(value, w, d, out) : edit_field_with<3>(value, w, d, out);
  if (d == 4) return edit_field_with<4>(value, w, d, out);
  if (d == 5) return w == 16 ? edit_field_with<5, 16>(value, w, d, out) : edit_field_with<5>(value, w, d, out);
  edit_field_with<-1>(value, w, d, out);
}

bool detail::edit_field_direct(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  return edit_direct_by_decimals(value, w, d, out);
}

void detail::edit_field_by_digits(RealBits value, std::int32_t w, std::int32_t d, char* out) noexcept {
  edit_field_general(value, w, d, out);
}

namespace {

// `edit_fixed` of `value` (split into `p`), its 17 digits `known` where expanded already.
std::int64_t fixed_text(RealBits value, const Parts& p, const detail::Significant* known, std::int32_t w,
                        std::int32_t d, std::int32_t scale, bool plus, char* out, std::int32_t room) noexcept {
  if (w < 0) w = 0;
  if (d < 0) d = 0;
  if (p.kind != RealClass::finite) {
    const char* text = non_finite_text(p.kind);
    const auto len = static_cast<std::int32_t>(std::strlen(text));
    if (w <= room)
      for (std::int32_t i = 0; i < w; ++i) out[i] = i < len ? text[i] : '.';
    return w;
  }
  const Rounded r = round_at(p, d, scale, value.single, known);
  const std::int64_t length = text_length(r, d, plus);
  if (length <= room) put_text_leftwards<-1>(r, d, plus, out + length);
  return length;
}

// `edit_mantissa` of `value` (split into `p`), its 17 digits `known` where expanded already.
std::int64_t mantissa_text(RealBits value, const Parts& p, const detail::Significant* known, std::int32_t digits,
                           std::int32_t& exponent, char* out, std::int32_t room) noexcept {
  const std::int32_t d = digits - 1;
  Rounded r = round_at(p, d, 1 - exponent, value.single, known);
  if (r.I == 2) {  // carried into a new digit: 10.0... is 1.00... at the next exponent
    r.shown /= 10;
    r.I = 1;
    ++exponent;
  }
  const std::int64_t length = text_length(r, d, false);
  if (length <= room) put_text_leftwards<-1>(r, d, false, out + length);
  return length;
}

}  // namespace

std::int64_t edit_fixed(RealBits value, std::int32_t w, std::int32_t d, std::int32_t scale,
                        bool plus, char* out, std::int32_t room) noexcept {
  return fixed_text(value, detail::decompose(value), nullptr, w, d, scale, plus, out, room);
}

std::int64_t edit_mantissa(RealBits value, std::int32_t digits, std::int32_t& exponent, char* out,
                           std::int32_t room) noexcept {
  return mantissa_text(value, detail::decompose(value), nullptr, digits, exponent, out, room);
}

Expansion expand(RealBits value) noexcept {
  Expansion x;
  x.value = value;
  x.parts = detail::decompose(value);
  if (x.parts.kind == RealClass::finite && x.parts.m != 0) x.digits = detail::significant_digits(x.parts);
  return x;
}

std::int64_t edit_fixed(const Expansion& x, std::int32_t w, std::int32_t d, std::int32_t scale, bool plus,
                        char* out, std::int32_t room) noexcept {
  return fixed_text(x.value, x.parts, &x.digits, w, d, scale, plus, out, room);
}

std::int64_t edit_mantissa(const Expansion& x, std::int32_t digits, std::int32_t& exponent, char* out,
                           std::int32_t room) noexcept {
  return mantissa_text(x.value, x.parts, &x.digits, digits, exponent, out, room);
}

}  // namespace recio
