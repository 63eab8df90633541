// The template compiler: one pass over the template text, writing elements as it goes.
#include "recio/template_compiler.hpp"

#include <cstring>

#include "recio/characters.hpp"
#include "recio/errors.hpp"

namespace recio {

void CompiledTemplate::grow(std::size_t need) {
  std::size_t capacity = capacity_ * 2;
  while (capacity < need) capacity *= 2;
  auto bigger = std::make_unique<std::uint8_t[]>(capacity);
  std::memcpy(bigger.get(), data_, size_);
  heap_ = std::move(bigger);
  data_ = heap_.get();
  capacity_ = capacity;
}

void CompiledTemplate::append(const std::uint8_t* bytes, std::size_t count) {
  if (size_ + count > capacity_) grow(size_ + count);
  if (count != 0) std::memcpy(data_ + size_, bytes, count);
  size_ += count;
}

namespace {

struct Failed {};  // unwinds the pass after the error element has been written

class Compiler {
 public:
  Compiler(const std::uint8_t* text, std::size_t length, CompiledTemplate& out)
      : s_(text), n_(length), out_(out) {}

  void run() {
    try {
      compile();
    } catch (const Failed&) {
    }
  }

 private:
  const std::uint8_t* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  CompiledTemplate& out_;
  int depth_ = 0;
  // The reversion point: the latest group opened at depth 1 (else the first element), and
  // whether an element that counts for reuse has followed it.
  std::size_t remembered_ = 0;
  bool counting_ = false;
  bool opened_ = false;  // the last element was a group start: no comma may follow it

  // Writes the error element of run-time error `6000 + code` and ends the pass.
  [[noreturn]] void fail(int code) {
    out_.push(static_cast<std::uint8_t>(ElementKind::error));
    out_.push(static_cast<std::uint8_t>(code & 0xFF));
    out_.push(static_cast<std::uint8_t>(code >> 8));
    throw Failed{};
  }

  // The next character that is not a blank or a tab, in upper case; -1 at the end.
  int peek() {
    while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == TAB)) ++i_;
    if (i_ >= n_) return -1;
    return to_upper(s_[i_]);
  }
  static bool digit(int c) { return c >= '0' && c <= '9'; }

  // A number: digits with blanks and tabs between them ignored, its first 16 digits counting.
  // Returns false when no digit stands here.
  bool number(std::int32_t& value) {
    if (!digit(peek())) return false;
    std::int64_t acc = 0;
    int digits = 0;
    while (i_ < n_) {
      const int c = s_[i_];
      if (c == ' ' || c == TAB) {
        ++i_;
      } else if (digit(c)) {
        if (digits < 16) acc = acc * 10 + (c - '0');
        ++digits;
        ++i_;
      } else {
        break;
      }
    }
    if (acc > INT32_MAX) fail(error::number_too_big);
    value = static_cast<std::int32_t>(acc);
    return true;
  }
  std::int32_t required_number() {
    std::int32_t v = 0;
    if (!number(v)) fail(peek() < 0 ? error::unfinished_format : error::missing_number);
    return v;
  }

  void put_number(std::int32_t v) {
    if (v >= -120 && v <= 120) {
      out_.push(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
      return;
    }
    out_.push(127);
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) out_.push(static_cast<std::uint8_t>(u >> (8 * b)));
  }

  // Whether an element written with `letter` counts for the reuse of the template from its
  // reversion point: data fields (all but B), texts written with H, nX, slashes, scale factors
  // and inner groups do; positions by column (T, TL, TR), quoted texts, B fields and the codes
  // that only set a mode do not.
  static bool counts_for_reversion(ElementKind kind, int letter) {
    switch (kind) {
      case ElementKind::text:
        return letter == 'H';
      case ElementKind::x:
        return letter == 'X';
      case ElementKind::extended:
        return letter != 'B';
      case ElementKind::scale:
      case ElementKind::slash:
      case ElementKind::group:
        return true;
      default:
        return is_data_field(kind);
    }
  }

  // Writes an element's control byte and numbers; returns where it starts. `letter` is the
  // code it was written with.
  std::size_t element(ElementKind kind, int letter, const std::int32_t* count, int nparams = 0,
                      const std::int32_t* params = nullptr) {
    if (counts_for_reversion(kind, letter)) counting_ = true;
    const std::size_t at = out_.size();
    out_.push(static_cast<std::uint8_t>(static_cast<unsigned>(kind) | (count ? COUNT_FLAG : 0u) |
                                        (static_cast<unsigned>(nparams) << 6)));
    if (count) put_number(*count);
    for (int p = 0; p < nparams; ++p) put_number(params[p]);
    return at;
  }

  void compile() {
    if (peek() != '(') fail(error::no_parenthesis);
    ++i_;
    bool after_element = false;  // a comma is allowed only right after an element
    for (;;) {
      const int c = peek();
      if (c < 0) fail(error::unfinished_format);
      if (c == ',') {
        if (!after_element) fail(error::unexpected_character);
        ++i_;
        after_element = false;
        continue;
      }
      if (c == ')') {
        ++i_;
        if (depth_ == 0) {
          finish();
          return;
        }
        element(ElementKind::group_end, ')', nullptr);
        --depth_;
        after_element = true;
        continue;
      }
      field(c);
      after_element = !opened_;
    }
  }

  // The end element with its back offset to the reversion point. The offset is 16 bits: a
  // template so long that it cannot reach its reversion point is treated as unfinished.
  void finish() {
    const std::size_t at = out_.size();
    const std::size_t offset = counting_ ? reversion_offset(at, remembered_) : 0;
    if (offset > 0xFFFF) fail(error::unfinished_format);
    out_.push(static_cast<std::uint8_t>(ElementKind::end));
    out_.push(static_cast<std::uint8_t>(offset & 0xFF));
    out_.push(static_cast<std::uint8_t>(offset >> 8));
  }

  void field(int c) {
    opened_ = false;
    if (c == '+' || c == '-') {  // a signed scale factor
      ++i_;
      std::int32_t k = required_number();
      if (peek() != 'P') fail(peek() < 0 ? error::unfinished_format : error::unexpected_character);
      ++i_;
      if (c == '-') k = -k;
      element(ElementKind::scale, 'P', nullptr, 1, &k);
      return;
    }
    std::int32_t count = 0;
    if (number(count)) {
      counted(count);
      return;
    }
    switch (c) {
      case 'X': {
        ++i_;
        const std::int32_t one = 1;
        element(ElementKind::x, 'X', nullptr, 1, &one);
        return;
      }
      case 'H':
      case 'P':
        fail(error::count_required);
      case '\'':
      case '"':
        quoted(static_cast<std::uint8_t>(c));
        return;
      case '(':
        group(nullptr);
        return;
      case '/':
        ++i_;
        element(ElementKind::slash, '/', nullptr);
        return;
      case ':':
        ++i_;
        element(ElementKind::colon, ':', nullptr);
        return;
      case '$':
      case '\\':
        ++i_;
        element(ElementKind::no_advance, c, nullptr);
        return;
      case 'S':
        ++i_;
        if (peek() == 'P') {
          ++i_;
          element(ElementKind::sp, 'S', nullptr);
        } else {
          if (peek() == 'S') ++i_;
          element(ElementKind::s, 'S', nullptr);
        }
        return;
      case 'T':
        tab();
        return;
      case 'Q':
        ++i_;
        element(ElementKind::extended, 'Q', nullptr);
        out_.push(static_cast<std::uint8_t>(ExtendedKind::q));
        return;
      case 'B':
        ++i_;
        if (peek() == 'N' || peek() == 'Z') {
          element(peek() == 'N' ? ElementKind::bn : ElementKind::bz, 'B', nullptr);
          ++i_;
          return;
        }
        data('B', nullptr);
        return;
      default:
        if (is_data_letter(c)) {
          ++i_;
          data(c, nullptr);
          return;
        }
        fail(error::unexpected_character);
    }
  }

  static bool is_data_letter(int c) {
    return c == 'A' || c == 'L' || c == 'I' || c == 'D' || c == 'E' || c == 'F' || c == 'G' ||
           c == 'Z' || c == 'O' || c == 'B';
  }

  // What follows a count.
  void counted(std::int32_t count) {
    const int c = peek();
    switch (c) {
      case -1:
        fail(error::unfinished_format);
      case 'X':
        ++i_;
        element(ElementKind::x, 'X', nullptr, 1, &count);
        return;
      case 'P':
        ++i_;
        element(ElementKind::scale, 'P', nullptr, 1, &count);
        return;
      case 'H': {
        ++i_;
        const auto length = static_cast<std::size_t>(count);
        if (n_ - i_ < length) fail(error::unfinished_format);
        text(s_ + i_, length, 0);
        i_ += length;
        return;
      }
      case '(':
        group(&count);
        return;
      case '/':
        ++i_;
        element(ElementKind::slash, '/', &count);
        return;
      case 'B':
        ++i_;
        if (peek() == 'N' || peek() == 'Z') fail(error::count_not_allowed);
        data('B', &count);
        return;
      default:
        if (is_data_letter(c)) {
          ++i_;
          data(c, &count);
          return;
        }
        if (c == '\'' || c == '"' || c == 'Q' || c == ':' || c == 'S' || c == 'T' || c == '$' ||
            c == '\\' || c == ')' || c == ',')
          fail(error::count_not_allowed);
        fail(error::unexpected_character);
    }
  }

  // A text element of `length` bytes from `from`; with `quote` nonzero a doubled quote stands
  // for one.
  void text(const std::uint8_t* from, std::size_t length, std::uint8_t quote) {
    const auto count = static_cast<std::int32_t>(length);
    element(ElementKind::text, quote == 0 ? 'H' : quote, &count);
    if (quote == 0) {
      out_.append(from, length);
      return;
    }
    for (std::size_t k = 0; k < length; ++k) {
      out_.push(*from);
      from += (*from == quote) ? 2 : 1;
    }
  }

  void quoted(std::uint8_t quote) {
    const std::size_t start = ++i_;
    std::size_t length = 0;
    while (true) {
      if (i_ >= n_) fail(error::unfinished_format);
      if (s_[i_] == quote) {
        if (i_ + 1 < n_ && s_[i_ + 1] == quote) {
          i_ += 2;
          ++length;
          continue;
        }
        break;
      }
      ++i_;
      ++length;
    }
    if (length > INT32_MAX) fail(error::unfinished_format);
    text(s_ + start, length, quote);
    ++i_;  // the closing mark
  }

  void group(const std::int32_t* count) {
    if (depth_ == MAX_GROUPS) fail(error::groups_too_deep);
    ++i_;
    const std::size_t at = element(ElementKind::group, '(', count);
    opened_ = true;
    // A group opened at the outer level is the new reversion point: what came before it no
    // longer counts.
    if (++depth_ == 1) {
      remembered_ = at;
      counting_ = false;
    }
  }

  void tab() {
    ++i_;
    ElementKind kind = ElementKind::t;
    if (peek() == 'L') {
      kind = ElementKind::tl;
      ++i_;
    } else if (peek() == 'R') {
      kind = ElementKind::x;
      ++i_;
    }
    const std::int32_t n = required_number();
    if (kind == ElementKind::t && n == 0) fail(error::zero_tab);
    element(kind, 'T', nullptr, 1, &n);
  }

  // A data field after its letter: F, D, E, G (w.d, E and G also Ee), EN, ES, I, Z, O, B
  // (w, optionally .m), L (w), A (w optional), with an optional repeat count.
  void data(int letter, const std::int32_t* count) {
    std::int32_t p[3] = {0, 0, 0};
    int nparams = 0;
    ElementKind kind = ElementKind::f;
    ExtendedKind sub = ExtendedKind::b;
    bool extended = false;
    switch (letter) {
      case 'E':
        kind = ElementKind::e;
        if (peek() == 'N' || peek() == 'S') {
          extended = true;
          sub = peek() == 'N' ? ExtendedKind::en : ExtendedKind::es;
          ++i_;
        }
        [[fallthrough]];
      case 'F':
      case 'D':
      case 'G': {
        if (letter == 'F') kind = ElementKind::f;
        if (letter == 'D') kind = ElementKind::d;
        if (letter == 'G') kind = ElementKind::g;
        p[0] = required_number();
        if (peek() != '.') fail(peek() < 0 ? error::unfinished_format : error::missing_period);
        ++i_;
        p[1] = required_number();
        nparams = 2;
        if ((letter == 'E' || letter == 'G') && peek() == 'E') {
          ++i_;
          p[2] = required_number();
          if (p[2] == 0) fail(error::zero_exponent_width);
          nparams = 3;
        }
        if (extended && p[0] == 0) fail(error::en_es_width);
        break;
      }
      case 'I':
      case 'Z':
      case 'O':
      case 'B':
        kind = letter == 'I' ? ElementKind::i : letter == 'Z' ? ElementKind::z : ElementKind::extended;
        extended = letter == 'O' || letter == 'B';
        sub = letter == 'O' ? ExtendedKind::o : ExtendedKind::b;
        p[0] = required_number();
        nparams = 1;
        if (peek() == '.') {
          ++i_;
          p[1] = required_number();
          if (p[1] > p[0]) fail(error::minimum_above_width);
          nparams = 2;
        }
        break;
      case 'L':
        kind = ElementKind::l;
        p[0] = required_number();
        nparams = 1;
        break;
      default:  // 'A'
        kind = ElementKind::a;
        if (number(p[0])) nparams = 1;
        break;
    }
    element(extended ? ElementKind::extended : kind, letter, count, nparams, p);
    if (extended) out_.push(static_cast<std::uint8_t>(sub));
  }
};

}  // namespace

void compile_template(const char* text, std::int32_t length, CompiledTemplate& out) {
  out.clear();
  Compiler(reinterpret_cast<const std::uint8_t*>(text), template_length(text, length), out).run();
}

}  // namespace recio
