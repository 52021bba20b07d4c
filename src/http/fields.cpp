#include "http/fields.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace http {
namespace {

// False when no byte is below '\r' + 1, eight bytes at a time: a field's text nearly never has
// such a byte, and a true answer is checked byte by byte.
bool mayHoldLineBreak(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (((word - ones * ('\r' + 1)) & ~word & highs) != 0) return true;
  }
  for (; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) <= '\r') return true;
  }
  return false;
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void Fields::set(std::string_view name, std::string_view value) {
  const Text kept = keptOrCopied(name);
  put(kept, copied(value));
}

void Fields::setFixed(std::string_view name, std::string_view value) {
  const Text kept = keptOrCopied(name);
  put(kept, keptOrCopied(value));
}

void Fields::remove(std::string_view name) {
  const std::optional<std::size_t> index = indexOf(name);
  if (!index) return;
  Entry* all = entries();
  std::copy(all + *index + 1, all + count_, all + *index);
  --count_;
}

std::optional<std::string_view> Fields::find(std::string_view name) const {
  const std::optional<std::size_t> index = indexOf(name);
  if (!index) return std::nullopt;
  return view(entries()[*index].value);
}

Field Fields::operator[](std::size_t index) const {
  const Entry& entry = entries()[index];
  return {view(entry.name), view(entry.value)};
}

std::string_view Fields::view(const Text& text) const {
  if (text.fixed) return {text.fixed, text.size};
  const char* base =
      text.at < inlineRoom ? room_ + text.at : overflow_.data() + (text.at - inlineRoom);
  return {base, text.size};
}

// A text that does not fit the rest of the room goes past it, whole.
Fields::Text Fields::copied(std::string_view text) {
  Text placed{nullptr, 0, static_cast<std::uint32_t>(text.size())};
  char* into;
  if (used_ + text.size() <= inlineRoom) {
    placed.at = static_cast<std::uint32_t>(used_);
    into = room_ + used_;
    std::memcpy(into, text.data(), text.size());
    used_ += text.size();
  } else {
    placed.at = static_cast<std::uint32_t>(inlineRoom + overflow_.size());
    overflow_.append(text);
    into = overflow_.data() + (placed.at - inlineRoom);
  }
  const std::string_view stored(into, text.size());
  if (mayHoldLineBreak(stored)) std::replace_if(into, into + text.size(), isLineBreak, ' ');
  return placed;
}

Fields::Text Fields::keptOrCopied(std::string_view text) {
  if (mayHoldLineBreak(text)) return copied(text);
  return {text.data(), 0, static_cast<std::uint32_t>(text.size())};
}

void Fields::put(Text name, Text value) {
  const std::string_view newName = view(name);
  remove(newName);
  if (count_ == inlineEntries && spilled_.empty()) spilled_.assign(inline_, inline_ + count_);
  if (!spilled_.empty()) spilled_.resize(count_ + 1);
  Entry* all = entries();
  std::size_t at = count_;
  while (at > 0 && newName < view(all[at - 1].name)) {
    all[at] = all[at - 1];
    --at;
  }
  all[at] = Entry{name, value};
  ++count_;
}

std::optional<std::size_t> Fields::indexOf(std::string_view name) const {
  const Entry* all = entries();
  for (std::size_t index = 0; index < count_; ++index) {
    const std::string_view stored = view(all[index].name);
    if (stored.size() == name.size() && platform::equalsIgnoreCase(stored, name)) return index;
  }
  return std::nullopt;
}

}  // namespace http
