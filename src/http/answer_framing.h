// How an answer goes onto the wire: status line, field order, the fields the server adds, how the
// body is delimited and whether the connection stays open. Pure: the connection supplies the date
// text and the first bytes of the body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/message.h"

namespace http {

// Bodies the handler leaves unmeasured are held back this far for an exact Content-Length.
inline constexpr std::size_t holdBackBytes = 2048;

// What the answer depends on besides the handler's own answer.
struct Exchange {
  bool head = false;  // HEAD request
  int versionMajor = 1;
  int versionMinor = 1;
  bool wantsClose = false;        // "Connection: close" in the request
  bool wantsKeepAlive10 = false;  // an HTTP/1.0 request asking for keep-alive
  bool mustClose = false;         // the connection cannot carry another request
  bool bodyTooLarge = false;      // an unread request body too long to drop

  bool atLeast11() const { return versionMajor > 1 || (versionMajor == 1 && versionMinor >= 1); }
};

Exchange exchangeFor(const Request& request);

enum class BodyMode {
  none,        // nothing after the head
  exact,       // `length` bytes
  chunked,     // chunked transfer coding
  untilClose,  // the end of the connection ends the body
};

struct AnswerPlan {
  std::string head;  // status line, fields, empty line
  BodyMode mode = BodyMode::none;
  std::int64_t length = 0;  // for BodyMode::exact
  bool closeAfter = false;
};

// True when the answer may get a sniffed Content-Type, so the connection should pass the body's
// start.
bool mightSniff(const Answer& answer);

// `bodyStart` is the body's first bytes, up to sniffBytes (readSniffBytes).
AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange, std::string_view date,
                      std::string_view bodyStart);

}  // namespace http
