// Request-body framing: follows a Content-Length or chunked body through the bytes as they arrive,
// so that a body nobody reads can be stepped over. Resumable; keeps no body bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/request_head.h"

namespace http {

class BodyDecoder {
 public:
  BodyDecoder() = default;
  explicit BodyDecoder(BodyFraming framing);

  // Consumes framing and payload bytes from the front of `data` up to the end of the body; returns
  // how many it consumed. After a failure it consumes nothing.
  std::size_t feed(std::string_view data);

  bool done() const { return state_ == State::done; }
  bool failed() const { return state_ == State::failed; }
  // Payload bytes seen so far.
  std::int64_t payloadSeen() const { return seen_; }
  // Payload bytes and bytes of trailer lines seen so far: what a limit on a body counts, so that
  // an endless trailer meets it as an endless payload does.
  std::int64_t contentSeen() const { return seen_ + trailerSeen_; }
  // Payload bytes still to come when the framing tells (Content-Length), else -1.
  std::int64_t knownRemaining() const;

 private:
  enum class State {
    done,
    failed,
    fixed,  // Content-Length payload
    // The chunk line, from sizeStart through sizeLf in this order.
    sizeStart,   // first hex digit of a chunk size
    size,        // further hex digits
    extSpace,    // blanks before the next ";"
    nameStart,   // blanks after ";", then the first byte of an extension name
    name,        // further bytes of the name
    nameSpace,   // blanks after the name, before "=" or the next ";"
    valueStart,  // blanks after "=", then a token or a quoted string
    token,       // further bytes of a token value
    quoted,      // inside a quoted value
    quotedPair,  // the byte after a backslash in a quoted value
    valueEnd,    // after the closing quote
    sizeLf,      // LF after CR of the size line
    data,        // chunk payload
    dataCr,      // CRLF after the payload
    dataLf,
    trailerStart,  // start of a trailer line, or the final empty line
    trailer,       // inside a trailer line
    finalLf,       // LF of the final empty line
  };

  bool inChunkLine() const;
  void step(unsigned char c);
  void stepChunkLine(unsigned char c);
  void afterItem(unsigned char c);
  std::size_t takePayload(std::string_view data);

  State state_ = State::done;
  std::int64_t remaining_ = 0;  // of the fixed body or the current chunk
  std::int64_t seen_ = 0;
  std::int64_t trailerSeen_ = 0;  // bytes of trailer lines, not of the final empty line
  std::size_t lineLength_ = 0;
};

}  // namespace http
