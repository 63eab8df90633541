// A growable array that keeps its first N elements in place, so that an everyday statement
// never touches the heap. Internal to the layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace recio {

template <typename T, std::size_t N>
class SmallArray {
 public:
  std::size_t size() const { return size_; }
  // Spilled exactly when there are more than N (see push_filled): told by the size, which a
  // caller that knows it small has at hand.
  T* data() { return size_ > N ? spill_.data() : fixed_; }
  const T* data() const { return size_ > N ? spill_.data() : fixed_; }
  void clear() {
    size_ = 0;
    if (spilled_) {
      spill_.clear();
      spilled_ = false;
    }
  }
  // Appends one element; false when there is no memory for it.
  bool push(const T& element) {
    return push_filled([&element](T& slot) { slot = element; });
  }
  // Appends one element that `fill` sets, in place where it fits; false when there is no
  // memory for it.
  // The elements are in place while there are no more than N of them: once spilled there are
  // more (`append_spilled` keeps it so), so that the size alone tells.
  template <typename Fill>
  bool push_filled(Fill fill) {
    if (size_ < N) {
      fill(fixed_[size_++]);
      return true;
    }
    T element{};
    fill(element);
    return append_spilled(&element, 1);
  }
  // Appends `count` elements; false when there is no memory for them.
  bool append(const T* from, std::size_t count) {
    if (size_ + count <= N) {
      std::copy(from, from + count, fixed_ + size_);
      size_ += count;
      return true;
    }
    return append_spilled(from, count);
  }

 private:
  // Out of line: inlined, its registers would be saved and restored around every append.
  [[gnu::noinline]] bool append_spilled(const T* from, std::size_t count) {
    try {
      if (!spilled_) spill_.assign(fixed_, fixed_ + size_);
      spill_.insert(spill_.end(), from, from + count);
    } catch (const std::bad_alloc&) {
      // Nothing added: elements spilled before stay spilled, else they are still in place.
      if (!spilled_) spill_.clear();
      return false;
    }
    spilled_ = true;
    size_ += count;
    return true;
  }

  T fixed_[N] = {};
  std::vector<T> spill_;
  std::size_t size_ = 0;
  bool spilled_ = false;  // the elements are in spill_
};

}  // namespace recio
