// The fields of an answer, kept sorted by name as its head lists them, in room of their own that
// holds the handful an answer has without an allocation.
//
// A name lives as long as the answer: handlers give their canonical spelling as a literal. A value
// is copied into the room, unless it lives as long as the program (a literal, a table's entry),
// which setFixed keeps where it is. A line break in a name or a value becomes a blank on the way
// in, so that no text can forge further fields and the head can be written as the fields stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct Field {
  std::string_view name;
  std::string_view value;
};

class Fields {
 public:
  // Each replaces every earlier value of the same name, letter case aside.
  void set(std::string_view name, std::string_view value);
  void setFixed(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  std::optional<std::string_view> find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name).has_value(); }

  std::size_t size() const { return count_; }
  Field operator[](std::size_t index) const;

  class Iterator {
   public:
    Iterator(const Fields& fields, std::size_t index) : fields_(&fields), index_(index) {}
    Field operator*() const { return (*fields_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const Fields* fields_;
    std::size_t index_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, count_}; }

 private:
  // A text where it lies (`fixed`), or at an offset into the room.
  struct Text {
    const char* fixed = nullptr;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  struct Entry {
    Text name;
    Text value;
  };

  std::string_view view(const Text& text) const;
  Text copied(std::string_view text);
  Text keptOrCopied(std::string_view text);
  void put(Text name, Text value);
  std::optional<std::size_t> indexOf(std::string_view name) const;
  Entry* entries() { return spilled_.empty() ? inline_ : spilled_.data(); }
  const Entry* entries() const { return spilled_.empty() ? inline_ : spilled_.data(); }

  static constexpr std::size_t inlineEntries = 10;
  static constexpr std::size_t inlineRoom = 192;
  Entry inline_[inlineEntries];
  std::vector<Entry> spilled_;  // every entry, once there are more than inlineEntries
  std::size_t count_ = 0;
  char room_[inlineRoom];
  std::string overflow_;  // copied texts past the room, at offsets from inlineRoom on
  std::size_t used_ = 0;
};

}  // namespace http
