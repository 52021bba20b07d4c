// A list that keeps its first elements inside itself and all of them on the heap once there are
// more: for the handful of fields of a request or an answer, without an allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

namespace http {

template <typename T, std::size_t Inline>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  InlineList() : data_(inline_) {}
  InlineList(const InlineList& other) : data_(inline_) { *this = other; }
  InlineList& operator=(const InlineList& other) {
    if (this == &other) return *this;
    count_ = 0;
    reserve(other.count_);
    std::copy(other.data_, other.data_ + other.count_, data_);
    count_ = other.count_;
    return *this;
  }
  ~InlineList() = default;

  void push_back(const T& value) {
    if (count_ == capacity_) reserve(2 * capacity_);
    data_[count_++] = value;
  }
  void pop_back() { --count_; }
  void clear() { count_ = 0; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T& operator[](std::size_t index) { return data_[index]; }
  const T& operator[](std::size_t index) const { return data_[index]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }
  operator std::span<const T>() const { return {data_, count_}; }

 private:
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    auto grown = std::make_unique<T[]>(capacity);
    std::copy(data_, data_ + count_, grown.get());
    spilled_ = std::move(grown);
    data_ = spilled_.get();
    capacity_ = capacity;
  }

  // Left as it is until an element is put there: a list of a few touches only those few.
  union {
    T inline_[Inline];
  };
  std::unique_ptr<T[]> spilled_;  // every element, once there are more than Inline
  T* data_;
  std::size_t count_ = 0;
  std::size_t capacity_ = Inline;
};

}  // namespace http
