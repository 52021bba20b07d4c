#include "http/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/ascii.h"

namespace http {
namespace {

// False when no byte is below '\r' + 1, eight bytes at a time: a field's text nearly never has
// such a byte, and a true answer is checked byte by byte.
bool mayHoldLineBreak(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const auto low = [](std::uint64_t word) {
    return ((word - ones * ('\r' + 1)) & ~word & highs) != 0;
  };
  if (text.size() < 8) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) <= '\r') return true;
    }
    return false;
  }
  std::uint64_t word;
  for (std::size_t at = 0; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    if (low(word)) return true;
  }
  // The last eight bytes, which may overlap the words before.
  std::memcpy(&word, text.data() + text.size() - 8, 8);
  return low(word);
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Most names differ from the others in their first byte.
bool sortsBefore(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

bool holds(const char* start, std::size_t size, std::string_view text) {
  const std::less<const char*> before;
  return !before(text.data(), start) && before(text.data(), start + size);
}

}  // namespace

Fields::Fields(const Fields& other) { *this = other; }

Fields& Fields::operator=(const Fields& other) {
  if (this == &other) return *this;
  fields_ = other.fields_;
  std::memcpy(room_, other.room_, other.used_);
  used_ = other.used_;
  spilled_.clear();
  for (const Spilled& text : other.spilled_) {
    Spilled copy{std::make_unique<char[]>(text.size), text.size};
    std::memcpy(copy.bytes.get(), text.bytes.get(), text.size);
    spilled_.push_back(std::move(copy));
  }
  takeTextsOf(other);
  return *this;
}

// Spilled blocks stay where they are; only texts in the room move.
Fields::Fields(Fields&& other) noexcept { *this = std::move(other); }

Fields& Fields::operator=(Fields&& other) noexcept {
  if (this == &other) return *this;
  fields_ = other.fields_;
  std::memcpy(room_, other.room_, other.used_);
  used_ = other.used_;
  spilled_ = std::move(other.spilled_);
  for (Field& field : fields_) {
    if (holds(other.room_, other.used_, field.name)) field.name = moved(field.name, other);
    if (holds(other.room_, other.used_, field.value)) field.value = moved(field.value, other);
  }
  other.fields_.clear();
  other.used_ = 0;
  return *this;
}

void Fields::set(std::string_view name, std::string_view value) {
  put(checkedName(name), copied(value));
}

void Fields::setFixed(std::string_view name, std::string_view value) {
  put(checkedName(name), value);
}

void Fields::remove(std::string_view name) {
  const std::optional<std::size_t> index = indexOf(name);
  if (!index) return;
  std::copy(fields_.begin() + *index + 1, fields_.end(), fields_.begin() + *index);
  fields_.pop_back();
}

std::optional<std::string_view> Fields::find(std::string_view name) const {
  const std::optional<std::size_t> index = indexOf(name);
  if (!index) return std::nullopt;
  return fields_[*index].value;
}

// A text that does not fit the rest of the room goes past it, whole.
std::string_view Fields::copied(std::string_view text) {
  char* into;
  if (used_ + text.size() <= inlineRoom) {
    into = room_ + used_;
    used_ += text.size();
  } else {
    spilled_.push_back({std::make_unique<char[]>(text.size()), text.size()});
    into = spilled_.back().bytes.get();
  }
  std::memcpy(into, text.data(), text.size());
  if (mayHoldLineBreak(text)) std::replace_if(into, into + text.size(), isLineBreak, ' ');
  return {into, text.size()};
}

std::string_view Fields::checkedName(std::string_view name) {
  return mayHoldLineBreak(name) ? copied(name) : name;
}

void Fields::put(std::string_view name, std::string_view value) {
  if (const std::optional<std::size_t> index = indexOf(name)) {
    if (fields_[*index].name == name) {
      fields_[*index].value = value;
      return;
    }
    remove(name);
  }
  fields_.push_back(Field{name, value});
  Field* all = fields_.data();
  std::size_t at = fields_.size() - 1;
  while (at > 0 && sortsBefore(name, all[at - 1].name)) {
    all[at] = all[at - 1];
    --at;
  }
  all[at] = Field{name, value};
}

std::optional<std::size_t> Fields::indexOf(std::string_view name) const {
  const Field* all = fields_.data();
  for (std::size_t index = 0; index < fields_.size(); ++index) {
    const std::string_view stored = all[index].name;
    if (stored.size() == name.size() && platform::equalsIgnoreCase(stored, name)) return index;
  }
  return std::nullopt;
}

// After a copy: the texts that lay in the other's room or blocks now lie in this one's.
void Fields::takeTextsOf(const Fields& other) {
  for (Field& field : fields_) {
    field.name = moved(field.name, other);
    field.value = moved(field.value, other);
  }
}

std::string_view Fields::moved(std::string_view text, const Fields& from) const {
  if (holds(from.room_, from.used_, text)) {
    return {room_ + (text.data() - from.room_), text.size()};
  }
  for (std::size_t block = 0; block < from.spilled_.size(); ++block) {
    const Spilled& spilled = from.spilled_[block];
    if (holds(spilled.bytes.get(), spilled.size, text)) {
      return {spilled_[block].bytes.get() + (text.data() - spilled.bytes.get()), text.size()};
    }
  }
  return text;
}

}  // namespace http
