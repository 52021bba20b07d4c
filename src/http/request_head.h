// The request head: finding its end in the bytes received so far, parsing it into views, and the
// checks whose failures get the fixed error answers. Never allocates beyond the field list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "http/inline_list.h"
#include "http/message.h"
#include "http/request_target.h"

namespace http {

// Longest head served: the default limit plus slack for the request line.
inline constexpr std::size_t maxHeadBytes = 1048576 + 4096;

struct HeadScan {
  enum State { incomplete, complete, tooLarge } state = incomplete;
  std::size_t skip = 0;  // empty lines before the request line, to be dropped
  std::size_t end = 0;   // when complete: one past the empty line that ends the head
};

// Resumable: `resume` carries where the next scan of the same, longer buffer may start (0 at first;
// keep it unchanged while only appending, reset it when bytes are dropped).
HeadScan scanHead(std::string_view data, std::size_t& resume);

enum class HeadError {
  none,
  tooLarge,
  badRequest,
  missingHost,
  malformedHost,
  invalidHeaderName,
  invalidHeaderValue,
  unsupportedVersion,
  unsupportedTransferEncoding,
};

enum class BodyKind { none, length, chunked };

struct BodyFraming {
  BodyKind kind = BodyKind::none;
  std::int64_t length = 0;
};

struct RequestHead {
  std::string_view method;
  std::string_view target;
  TargetParts parts;
  HttpVersion version{0, 0};
  InlineList<Field, 32> fields;
  BodyFraming body;
  // Transfer-Encoding on an HTTP/1.0 request: the connection cannot be trusted after it.
  bool framingSuspect = false;
};

// Parses one complete head (request line through the empty line, leading empty lines removed).
HeadError parseHead(std::string_view head, RequestHead& out);

// The handler's view of a parsed head.
Request toRequest(const RequestHead& head, std::string_view peer);

}  // namespace http
