#include <algorithm>
#include <optional>

#include "platform/ascii.h"
#include "server/ranges.h"

namespace server {
namespace {

constexpr std::string_view bytesUnit = "bytes=";
// More elements than this is more likely an attack than a client need.
constexpr std::ptrdiff_t maxCommas = 199;

std::string_view trim(std::string_view text) {
  constexpr std::string_view whitespace = " \t\r\n";
  const auto first = text.find_first_not_of(whitespace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

// Decimal after an optional "+"; nothing on overflow. A "-" makes no valid position or count.
std::optional<std::int64_t> parseNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return platform::parseDecimal(text);
}

enum class Element { range, outside, invalid };

// The last n bytes. When there are none (n is 0, or the file is empty), the element overlaps
// nothing, as one that starts past the end does.
Element parseSuffix(std::string_view count, std::int64_t size, ByteRange& range) {
  if (count.empty() || count.starts_with('-')) return Element::invalid;
  const auto n = parseNumber(count);
  if (!n) return Element::invalid;
  range.length = std::min(*n, size);
  if (range.length == 0) return Element::outside;
  range.first = size - range.length;
  return Element::range;
}

// The first part holds no "-" (the element was split at its first one), so it is never negative.
Element parseBounded(std::string_view firstText, std::string_view lastText, std::int64_t size,
                     ByteRange& range) {
  const auto first = parseNumber(firstText);
  if (!first) return Element::invalid;
  if (*first >= size) return Element::outside;
  range.first = *first;
  if (lastText.empty()) {
    range.length = size - *first;
    return Element::range;
  }
  const auto last = parseNumber(lastText);
  if (!last || *last < *first) return Element::invalid;
  range.length = std::min(*last, size - 1) - *first + 1;
  return Element::range;
}

Element parseElement(std::string_view element, std::int64_t size, ByteRange& range) {
  const auto dash = element.find('-');
  if (dash == std::string_view::npos) return Element::invalid;
  const std::string_view first = trim(element.substr(0, dash));
  const std::string_view last = trim(element.substr(dash + 1));
  return first.empty() ? parseSuffix(last, size, range) : parseBounded(first, last, size, range);
}

bool exceedsSize(const std::vector<ByteRange>& ranges, std::int64_t size) {
  std::int64_t left = size;
  for (const ByteRange& range : ranges) {
    if (range.length > left) return true;
    left -= range.length;
  }
  return false;
}

RangeDecision decide(RangeDecision::Kind kind, std::vector<ByteRange> ranges = {}) {
  return RangeDecision{kind, std::move(ranges)};
}

}  // namespace

RangeDecision parseRanges(std::string_view header, std::int64_t size) {
  using Kind = RangeDecision::Kind;
  if (header.empty()) return decide(Kind::whole);
  if (!header.starts_with(bytesUnit)) return decide(Kind::invalid);
  std::string_view rest = header.substr(bytesUnit.size());
  if (std::count(rest.begin(), rest.end(), ',') > maxCommas) return decide(Kind::whole);

  std::vector<ByteRange> ranges;
  bool leftOut = false;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view element = trim(rest.substr(0, comma));
    if (!element.empty()) {
      ByteRange range;
      switch (parseElement(element, size, range)) {
        case Element::range:
          ranges.push_back(range);
          break;
        case Element::outside:
          leftOut = true;
          break;
        case Element::invalid:
          return decide(Kind::invalid);
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }

  if (ranges.empty()) return decide(leftOut && size > 0 ? Kind::noOverlap : Kind::whole);
  if (exceedsSize(ranges, size)) return decide(Kind::whole);
  return decide(Kind::partial, std::move(ranges));
}

std::string contentRange(const ByteRange& range, std::int64_t size) {
  return "bytes " + std::to_string(range.first) + "-" +
         std::to_string(range.first + range.length - 1) + "/" + std::to_string(size);
}

}  // namespace server
