#include "server/conditions.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "http/http_date.h"
#include "platform/ascii.h"

namespace server {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isTagCharacter(unsigned char c) { return c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80; }

// The length of the entity tag (W/ optional, then a quoted string) that starts `text`; 0 if none.
std::size_t entityTagLength(std::string_view text) {
  const std::size_t open = text.starts_with("W/") ? 2 : 0;
  if (text.size() <= open || text[open] != '"') return 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '"') return i + 1;
    if (!isTagCharacter(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 0;
}

// No entity tag is ever sent, so only "*" can match; an element that is no tag ends the list.
bool listHasWildcard(std::string_view list) {
  while (true) {
    while (!list.empty() && (isSpace(list.front()) || list.front() == ',')) list.remove_prefix(1);
    if (list.empty()) return false;
    if (list.front() == '*') return true;
    const std::size_t tag = entityTagLength(list);
    if (tag == 0) return false;
    list.remove_prefix(tag);
  }
}

// Validators compare in whole seconds, the precision of Last-Modified.
std::optional<std::int64_t> wholeSeconds(std::int64_t modifiedNs) {
  if (modifiedNs == 0) return std::nullopt;
  return http::floorToSeconds(modifiedNs);
}

bool isGetOrHead(const http::Request& request) {
  return request.method == "GET" || request.method == "HEAD";
}

// The first value of each field that the conditions read, found in one pass over the request's.
struct Validators {
  explicit Validators(const http::Request& request) {
    unsigned seen = 0;
    for (const http::Field& field : request.headers) {
      std::string_view* slot = slotFor(field.name);
      if (slot == nullptr) continue;
      const unsigned bit = 1u << (slot - &ifMatch);
      if ((seen & bit) == 0) *slot = field.value;
      seen |= bit;
    }
  }

  std::string_view ifMatch, ifNoneMatch, ifModifiedSince, ifUnmodifiedSince, ifRange, range;

 private:
  // Names of different length are told apart without a comparison.
  std::string_view* slotFor(std::string_view name) {
    switch (name.size()) {
      case 5:
        return platform::equalsIgnoreCase(name, "Range") ? &range : nullptr;
      case 8:
        if (platform::equalsIgnoreCase(name, "If-Match")) return &ifMatch;
        return platform::equalsIgnoreCase(name, "If-Range") ? &ifRange : nullptr;
      case 13:
        return platform::equalsIgnoreCase(name, "If-None-Match") ? &ifNoneMatch : nullptr;
      case 17:
        return platform::equalsIgnoreCase(name, "If-Modified-Since") ? &ifModifiedSince : nullptr;
      case 19:
        return platform::equalsIgnoreCase(name, "If-Unmodified-Since") ? &ifUnmodifiedSince
                                                                       : nullptr;
      default:
        return nullptr;
    }
  }
};

// True when the header holds a date before the file's time; an unusable header never fails.
bool modifiedAfter(std::string_view value, std::optional<std::int64_t> seconds) {
  if (value.empty() || !seconds) return false;
  const auto date = http::parseHttpDate(value);
  return date && *seconds > *date;
}

bool notModifiedSince(const http::Request& request, std::string_view value,
                      std::optional<std::int64_t> seconds) {
  if (value.empty() || !seconds || !isGetOrHead(request)) return false;
  const auto date = http::parseHttpDate(value);
  return date && *seconds <= *date;
}

// An entity tag never matches and never parses as a date, so only an equal date keeps the range.
// Unlike the other date conditions this one also holds for a file dated at the epoch.
bool ifRangeHolds(std::string_view value, std::int64_t modifiedNs) {
  const auto date = http::parseHttpDate(value);
  return date && *date == http::floorToSeconds(modifiedNs);
}

bool rangeApplies(const http::Request& request, const Validators& fields, std::int64_t modifiedNs) {
  if (fields.range.empty() || fields.ifRange.empty() || !isGetOrHead(request)) return true;
  return ifRangeHolds(fields.ifRange, modifiedNs);
}

// If-Unmodified-Since counts only without If-Match.
bool preconditionFails(const Validators& fields, std::optional<std::int64_t> seconds) {
  if (!fields.ifMatch.empty()) return !listHasWildcard(fields.ifMatch);
  return modifiedAfter(fields.ifUnmodifiedSince, seconds);
}

ConditionOutcome ended(Precondition result) {
  ConditionOutcome outcome;
  outcome.result = result;
  return outcome;
}

}  // namespace

ConditionOutcome evaluateConditions(const http::Request& request, std::int64_t modifiedNs) {
  const Validators fields(request);
  const auto seconds = wholeSeconds(modifiedNs);
  if (preconditionFails(fields, seconds)) return ended(Precondition::failed);
  if (!fields.ifNoneMatch.empty()) {
    if (listHasWildcard(fields.ifNoneMatch)) {
      return ended(isGetOrHead(request) ? Precondition::notModified : Precondition::failed);
    }
  } else if (notModifiedSince(request, fields.ifModifiedSince, seconds)) {
    return ended(Precondition::notModified);
  }
  const bool applies = rangeApplies(request, fields, modifiedNs);
  return {Precondition::proceed, applies, applies ? fields.range : std::string_view()};
}

bool directoryNotModified(const http::Request& request, std::int64_t modifiedNs) {
  return notModifiedSince(request, request.header("If-Modified-Since"), wholeSeconds(modifiedNs));
}

}  // namespace server
