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
  HttpVersion version;
  bool wantsClose = false;        // "Connection: close" in the request
  bool wantsKeepAlive10 = false;  // an HTTP/1.0 request asking for keep-alive
  bool mustClose = false;         // the connection cannot carry another request
  bool bodyTooLarge = false;      // an unread request body too long to drop
};

Exchange exchangeFor(const Request& request);

// The body's length as the answer declares it.
struct LengthDecision {
  std::int64_t length = -1;  // -1 when none is declared
  bool declared = false;     // the handler's own Content-Length; else the server adds it
};

// The handler's valid Content-Length; else the body's own size when it fits the hold-back buffer
// (for HEAD only when the handler wrote something); never when the status allows no body.
LengthDecision decideLength(const Answer& answer, const Exchange& exchange);

enum class BodyMode {
  none,        // nothing after the head
  exact,       // `length` bytes
  chunked,     // chunked transfer coding
  untilClose,  // the end of the connection ends the body
};

// How the body is delimited on the wire, given the length decided.
BodyMode decideBodyMode(const Answer& answer, const Exchange& exchange, std::int64_t length);

// Whether the connection ends after the answer, and what the Connection field says of it.
struct ConnectionDecision {
  bool close = false;
  // The server's own Connection field, "close" or "keep-alive"; empty when it adds none.
  std::string_view field;
  // A handler's Connection field gives way to the server's closing.
  bool dropHandlerField = false;
};

ConnectionDecision decideConnection(const Answer& answer, const Exchange& exchange,
                                    const LengthDecision& length, BodyMode mode);

// The three decisions, each made once per answer.
struct AnswerPlan {
  LengthDecision length;
  BodyMode mode = BodyMode::none;
  ConnectionDecision connection;
};

AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange);

// True when the answer may get a sniffed Content-Type, so the connection should pass the body's
// start.
bool mightSniff(const Answer& answer);

// The status line, the fields in their order and the empty line. `bodyStart` is the body's first
// bytes, up to sniffBytes (readSniffBytes). Room is kept behind the head for a small exact body
// that leaves in the same write.
std::string renderHead(const Answer& answer, const Exchange& exchange, const AnswerPlan& plan,
                       std::string_view date, std::string_view bodyStart);

}  // namespace http
