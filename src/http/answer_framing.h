// How an answer goes onto the wire: status line, field order, the fields the server adds, how the
// body is delimited and whether the connection stays open. Pure: the connection supplies the date
// text and the sniffed type. Every decision is made once, in planAnswer, after the request body is
// dealt with (closesConnection tells beforehand whether dropping it keeps the connection);
// renderHead only renders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/exchange.h"
#include "http/message.h"

namespace http {

// The largest body that the handler leaves unmeasured and that still gets a computed
// Content-Length; a longer one is chunked or ends with the connection.
inline constexpr std::size_t largestMeasuredBody = 2048;

// The body's length as the answer declares it: the handler's valid Content-Length; else the body's
// own size up to largestMeasuredBody (for HEAD only when the handler wrote something); never when
// the status allows no body.
struct LengthDecision {
  std::int64_t length = -1;  // -1 when none is declared
  bool declared = false;     // the handler's own Content-Length; else the server adds it
};

// How the body is delimited on the wire, given the length decided.
enum class BodyMode {
  none,        // nothing after the head
  exact,       // `length` bytes
  chunked,     // chunked transfer coding
  untilClose,  // the end of the connection ends the body
};

// Whether the connection ends after the answer, and what the Connection field says of it.
struct ConnectionDecision {
  bool close = false;
  // The close leaves request bytes unread, so it lingers: the sending side is shut and what still
  // arrives is read and dropped for a while, so that the peer reads the answer instead of a reset.
  bool linger = false;
  // The server's own Connection field, "close" or "keep-alive"; empty when it adds none.
  std::string_view field;
  // A handler's Connection field gives way to the server's closing.
  bool dropHandlerField = false;
};

// The handler's fields that framing looks at or leaves out, one bit each.
struct FramingField {
  static constexpr unsigned contentLength = 1;
  static constexpr unsigned transferEncoding = 2;
  static constexpr unsigned contentType = 4;
  static constexpr unsigned connection = 8;
};

// Every decision about one answer, made once after the request body is dealt with.
struct AnswerPlan {
  bool bodyAllowed = true;  // by the status
  LengthDecision length;
  BodyMode mode = BodyMode::none;
  ConnectionDecision connection;
  // The head gets a Content-Type sniffed from the body's first bytes (sniffedContentType).
  bool sniff = false;
  bool addDate = true;   // the handler set no Date
  unsigned dropped = 0;  // FramingField bits: the handler's fields the head leaves out
};

AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange);

// Whether the connection would end after the answer: planAnswer's connection decision alone.
bool closesConnection(const Answer& answer, const Exchange& exchange);

// Appends to `out` the status line, the handler's fields sorted by name but for the dropped ones,
// the server's fields and the empty line. `sniffedType` is the Content-Type to add when the plan
// sniffs, empty for none. Room is kept behind the head for a small exact body that leaves in the
// same write.
void renderHead(const Answer& answer, const Exchange& exchange, const AnswerPlan& plan,
                std::string_view date, std::string_view sniffedType, std::string& out);

}  // namespace http
