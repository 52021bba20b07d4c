// A list that keeps its first elements inside itself and all of them on the heap once there are
// more: for the handful of fields of a request or an answer, without an allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace http {

template <typename T, std::size_t Inline>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  InlineList() {}
  InlineList(const InlineList& other) : spilled_(other.spilled_), count_(other.count_) {
    if (spilled_.empty()) std::copy(other.inline_, other.inline_ + count_, inline_);
  }
  InlineList& operator=(const InlineList& other) {
    spilled_ = other.spilled_;
    count_ = other.count_;
    if (spilled_.empty()) std::copy(other.inline_, other.inline_ + count_, inline_);
    return *this;
  }

  void push_back(const T& value) {
    if (count_ == Inline && spilled_.empty()) spilled_.assign(inline_, inline_ + count_);
    if (spilled_.empty()) {
      inline_[count_] = value;
    } else {
      spilled_.resize(count_);
      spilled_.push_back(value);
    }
    ++count_;
  }
  void pop_back() { --count_; }
  void clear() {
    count_ = 0;
    spilled_.clear();
  }

  T* data() { return spilled_.empty() ? inline_ : spilled_.data(); }
  const T* data() const { return spilled_.empty() ? inline_ : spilled_.data(); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T& operator[](std::size_t index) { return data()[index]; }
  const T& operator[](std::size_t index) const { return data()[index]; }
  T* begin() { return data(); }
  T* end() { return data() + count_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + count_; }
  operator std::span<const T>() const { return {data(), count_}; }

 private:
  // Left as it is until an element is put there: a list of a few touches only those few.
  union {
    T inline_[Inline];
  };
  std::vector<T> spilled_;  // every element, once there are more than Inline
  std::size_t count_ = 0;
};

}  // namespace http
