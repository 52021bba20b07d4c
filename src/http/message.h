// What a handler reads (Request) and what it fills (Answer). Handlers describe; the connection
// delivers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/body.h"
#include "http/field_syntax.h"
#include "http/fields.h"
#include "platform/ascii.h"
#include "platform/receive_count.h"

namespace http {

struct HttpVersion {
  int major = 1;
  int minor = 1;

  // Persistent by default, Host required, chunked transfer known.
  bool atLeast11() const { return major > 1 || (major == 1 && minor >= 1); }
};

// The texts of a request view what the connection received, and last while its handler runs; only
// the decoded path is the request's own.
struct Request {
  std::string_view method;
  std::string_view target;    // as received
  std::string_view rawPath;   // the target's path, escapes kept, no query
  std::string_view rawQuery;  // after the first "?", empty when none
  std::string path;           // rawPath with percent-escapes resolved
  HttpVersion version;
  std::span<const Field> headers;  // in the order received
  std::string_view peer;           // "address:port" of the client
  // The serving thread's receive count when the request's last bytes came (receive_count.h).
  std::uint64_t receivedAt = platform::unknownReceive;

  // The first value of a field, "" when absent.
  std::string_view header(std::string_view name) const;
};

struct Answer {
  int status = 200;
  Fields fields;
  // Unless the handler set Content-Length, the body's length counts as undeclared and the
  // connection frames it (exact length up to 2,048 bytes, chunked or close-delimited beyond).
  Body body;
  // Request body bytes to read and drop before answering. A longer body closes the connection after
  // the answer, which then carries "Connection: close" among these fields.
  std::int64_t readRequestBody = 0;
  // Ends the connection after this answer whatever the request asked.
  bool closeConnection = false;
  // Set by a handler whose answer takes long to make, such as a big folder's listing: the
  // connection calls it on a worker thread to complete the answer, and meanwhile its serving loop
  // serves the other connections. Until it returns, nothing else touches the answer.
  std::function<void(Answer&)> makeElsewhere;
};

using Handler = std::function<void(Answer&, const Request&)>;

}  // namespace http
