// The length of an output record and the blanks waiting in front of its next characters: the
// one place of the rule that blanks asked for (nX, a right-justified field's lead) are only
// written when characters follow them, and are dropped where the record ends before any do.
// The record under construction (record.hpp) keeps its length by it, and a template's layout
// (record_layout.hpp) works out its steps' blanks and its records' widths by it, so that the
// two agree by construction. Internal to the layer.
#pragma once

#include <cstdint>
#include <cstring>

namespace recio {

class RecordLength {
 public:
  // The characters placed so far (the blanks in front of them among them), the blanks waiting,
  // and the column (from 0) the next character takes.
  std::int32_t length() const noexcept { return written_; }
  std::int32_t blanks() const noexcept { return pending_; }
  std::int64_t column() const noexcept { return static_cast<std::int64_t>(written_) + pending_; }
  // Whether nothing is placed and no blanks wait: a record not begun. The two counts are read
  // as one word: a file's every record by its layout asks it.
  bool empty() const noexcept {
    std::uint64_t both = 0;
    std::memcpy(&both, this, sizeof both);
    return both == 0;
  }

  // `n` more blanks wait in front of the next characters.
  void add_blanks(std::int32_t n) noexcept { pending_ += n; }
  // The blanks waiting are forgotten: the record ends, or a move sets the column anew.
  void drop_blanks() noexcept { pending_ = 0; }
  // Places `count` characters: the blanks waiting go in front of them, and are returned.
  std::int32_t place(std::int32_t count) noexcept {
    const std::int32_t lead = pending_;
    written_ += lead + count;
    pending_ = 0;
    return lead;
  }
  // The same where no blanks wait (the caller has seen to it).
  void append(std::int32_t count) noexcept { written_ += count; }
  // A new record, nothing placed in it; `clear` also forgets the blanks waiting.
  void restart() noexcept { written_ = 0; }
  void clear() noexcept {
    written_ = 0;
    pending_ = 0;
  }

 private:
  std::int32_t written_ = 0;
  std::int32_t pending_ = 0;
};
static_assert(sizeof(RecordLength) == sizeof(std::uint64_t), "empty() reads the two counts as one word");

}  // namespace recio
