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

struct Request {
  std::string method;
  std::string target;    // as received
  std::string rawPath;   // the target's path, escapes kept, no query
  std::string rawQuery;  // after the first "?", empty when none
  std::string path;      // rawPath with percent-escapes resolved
  HttpVersion version;
  // In the order received. The texts of a request are those the connection received, and last
  // while its handler runs.
  std::span<const Field> headers;
  std::string peer;  // "address:port" of the client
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
