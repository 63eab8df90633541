// The record layout of a template: the template lowered once into the steps one record of it
// takes, so that a statement whose items are all reals lays its record out in a straight loop,
// each field edited straight into place by the field editor the template walk uses.
// Internal to the layer (the program holds a layout only through records_ahead.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recio/fixed_point.hpp"
#include "recio/real_bits.hpp"
#include "recio/template_parts.hpp"

namespace recio {

// A template whose walk up to its closing parenthesis meets only texts, blanks (nX), groups and
// F fields of width 1 to FIELD_MAX (the program's own templates), in no more than LAYOUT_STEPS
// texts and fields and LAYOUT_WIDTH characters, has a layout; everything else (the template used again for
// more items, other codes, text items) takes the general walk (template_walk.hpp), which the
// layout follows step for step.
inline constexpr int LAYOUT_STEPS = 32;
inline constexpr std::int32_t LAYOUT_WIDTH = 4096;

// One layout per template, made once from its typed form, never changed after: any thread
// may lay records out by it. Its identity, given to no other layout of the process, is what a
// record laid out by it is known by. It is shared by counting (on the main thread): the
// template cache holds one share while the template is kept, and the program's threads one
// while they lay records out ahead. On cache lines of its own, as the threads read it at every
// row: a line shared with what the main thread writes would be taken from them at each write.
class alignas(64) RecordLayout {
 public:
  // A record shorter than this is copied from its image as one block (the image holds as many).
  static constexpr std::int32_t IMAGE_BLOCK = 32;

  // The layout of the template's typed form, holding one share; nullptr when the template has
  // no layout or there is no memory for one (its records are then walked).
  static RecordLayout* make(const TemplateParts& t) noexcept;
  void share() const noexcept { ++shares_; }
  static void release(const RecordLayout* layout) noexcept;

  std::uint64_t identity() const noexcept { return identity_; }
  // Whether the layout lays out a record of `count` real items (no more than its fields), and
  // that record's characters: blanks waiting where the walk stops are dropped, as the record
  // under construction drops them (both by record_length.hpp).
  bool takes(std::size_t count) const noexcept { return count <= static_cast<std::size_t>(fields_); }
  std::int32_t width(std::size_t count) const noexcept { return width_[count]; }

  // Stores at `at` the record of the `count` real items `real(k)` gives (count <= fields),
  // `width(count)` bytes; bytes up to `limit` may be written over (a short record's image is
  // copied as one block of IMAGE_BLOCK bytes). A pure function of the layout and the items' bits:
  // the bytes never depend on the column, the unit, the buffer or what earlier statements did.
  // The record is its image (its texts and blanks, laid out once) with each field edited in place.
  template <typename Real>
  void lay_out(Real real, std::size_t count, std::uint8_t* at, const std::uint8_t* limit) const noexcept {
    if (image_width_ <= IMAGE_BLOCK && limit - at >= IMAGE_BLOCK)
      std::memcpy(at, block_, IMAGE_BLOCK);
    else
      std::memcpy(at, image_, static_cast<std::size_t>(width_[count]));
    for (std::size_t k = 0; k < count; ++k) {
      const Field& f = field_[k];
      f.edit(real(k), f.w, f.d, reinterpret_cast<char*>(at + f.at));
    }
  }

  // Whether every record of the layout is one block of its image (see `lay_out_short`).
  bool short_records() const noexcept { return image_width_ <= IMAGE_BLOCK; }
  // `lay_out` for a layout of short records where IMAGE_BLOCK bytes lie at `at`: the block,
  // then the fields edited in place. The everyday record's own way, with no call but the
  // fields' editing.
  template <typename Real>
  void lay_out_short(Real real, std::size_t count, std::uint8_t* at) const noexcept {
    std::memcpy(at, block_, IMAGE_BLOCK);
    for (std::size_t k = 0; k < count; ++k) {
      const Field& f = field_[k];
      f.edit(real(k), f.w, f.d, reinterpret_cast<char*>(at + f.at));
    }
  }

  RecordLayout(const RecordLayout&) = delete;
  RecordLayout& operator=(const RecordLayout&) = delete;

 private:
  RecordLayout() = default;
  ~RecordLayout() {
    if (image_ != block_) delete[] image_;
  }

  struct Field {
    std::int32_t at = 0;  // where the field stands in the record
    std::int32_t w = 0;
    std::int32_t d = 0;
    FieldEditor edit = nullptr;  // edit_fixed_field's editor for w and d
  };

  // Lowers the template's parts into the fields and the image, walking them as a record does;
  // false where it has no layout.
  bool lower(const TemplateParts& t) noexcept;

  // The record of every field with its texts and blanks in place and blanks where the fields
  // go: `image_width_` characters, at least IMAGE_BLOCK bytes held: in `block_` when that
  // holds it, else the layout's own on the heap. In the layout's own cache lines: the threads
  // read it at every row. (The members in the order that leaves no padding.)
  const std::uint8_t* image_ = nullptr;
  std::uint64_t identity_ = 0;
  int fields_ = 0;
  std::int32_t image_width_ = 0;
  mutable int shares_ = 1;
  // The characters of a record of k items, laid out up to the k-th field (or to the end).
  std::int32_t width_[LAYOUT_STEPS + 1] = {};
  Field field_[LAYOUT_STEPS];
  std::uint8_t block_[IMAGE_BLOCK] = {};
};

}  // namespace recio
