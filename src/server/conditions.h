// Conditional requests: the validators that turn a file answer into 304 or 412, and If-Range.
#pragma once

#include <cstdint>
#include <string_view>

#include "http/message.h"

namespace server {

enum class Precondition { proceed, notModified, failed };

struct ConditionOutcome {
  Precondition result = Precondition::proceed;
  // False when If-Range drops the Range header (the whole file is sent).
  bool rangeApplies = true;
  // The Range header that applies, empty when none does.
  std::string_view range;
};

// For a file whose modification time is `modifiedNs`, nanoseconds since the epoch; 0 (missing or
// exactly the epoch) is unspecified and disables the date validators. Times compare in whole
// seconds. Without a specified time If-Range never holds, since no Last-Modified was sent to match.
ConditionOutcome evaluateConditions(const http::Request& request, std::int64_t modifiedNs);

// A directory listing consults If-Modified-Since only (GET and HEAD).
bool directoryNotModified(const http::Request& request, std::int64_t modifiedNs);

}  // namespace server
