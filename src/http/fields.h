// The fields of an answer, kept sorted by name as its head lists them, in room of their own that
// holds the handful an answer has without an allocation.
//
// A name lives as long as the answer: handlers give their canonical spelling as a literal. A value
// is copied into the room, unless it is one of the program's own texts that lives as long as the
// program (a literal, a table's entry), which setFixed keeps where it is. A line break in a name
// or a copied value becomes a blank on the way in, so that no text from outside can forge further
// fields and the head can be written as the fields stand.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "http/inline_list.h"

namespace http {

struct Field {
  std::string_view name;
  std::string_view value;
};

class Fields {
 public:
  Fields() = default;
  Fields(const Fields& other);
  Fields& operator=(const Fields& other);
  Fields(Fields&& other) noexcept;
  Fields& operator=(Fields&& other) noexcept;
  ~Fields() = default;

  // Each replaces every earlier value of the same name, letter case aside.
  void set(std::string_view name, std::string_view value);
  void setFixed(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  std::optional<std::string_view> find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name).has_value(); }

  std::size_t size() const { return fields_.size(); }
  const Field& operator[](std::size_t index) const { return fields_[index]; }
  const Field* begin() const { return fields_.begin(); }
  const Field* end() const { return fields_.end(); }

 private:
  // A text past the room, in a block of its own that stays where it is.
  struct Spilled {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };

  std::string_view copied(std::string_view text);
  std::string_view checkedName(std::string_view name);
  void put(std::string_view name, std::string_view value);
  std::optional<std::size_t> indexOf(std::string_view name) const;
  void takeTextsOf(const Fields& other);
  std::string_view moved(std::string_view text, const Fields& from) const;

  static constexpr std::size_t inlineRoom = 192;
  InlineList<Field, 10> fields_;
  char room_[inlineRoom];
  std::size_t used_ = 0;
  std::vector<Spilled> spilled_;
};

}  // namespace http
