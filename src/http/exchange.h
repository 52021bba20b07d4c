// What a request asks of its connection, besides what its handler answers: whether the connection
// may carry another request after the answer, and what becomes of a request body nobody reads.
// Pure: the connection reports what it read and follows what these rules decide.
#pragma once

#include <cstdint>

#include "http/message.h"
#include "http/request_head.h"

namespace http {

struct Exchange {
  bool head = false;  // HEAD request
  HttpVersion version;
  bool wantsClose = false;        // "Connection: close" in the request
  bool wantsKeepAlive10 = false;  // an HTTP/1.0 request asking for keep-alive
  bool mustClose = false;         // the connection cannot carry another request
  bool bodyTooLarge = false;      // an unread request body too long to drop
  // Bytes of the request body are still to come and nobody will read them: a close must then
  // linger, or the peer's unread bytes would turn it into a reset that can cost the peer the
  // answer.
  bool bodyUnread = false;
};

// An HTTP/1.0 request with a Transfer-Encoding may not end where its framing says, and a body held
// back for a "100 Continue" that is never sent would never come: either ends the connection after
// the answer.
Exchange exchangeFor(const Request& request, const RequestHead& head);

// An expectation other than "100-continue" is answered 417 without asking the handler; true when
// `answer` now holds that answer.
bool refuseExpectation(const Request& request, Answer& answer);

// The most of an unread request body that is dropped to keep the connection.
inline constexpr std::int64_t maxDroppedBody = 262144;

// What became of a request body that the server read and dropped.
enum class BodyDrop { dropped, tooLarge, failed };

// How much of the body the handler asked to be read and dropped before its answer
// (Answer::readRequestBody); 0 when nothing is to be read for it.
std::int64_t askedBodyRead(const Answer& answer, const Exchange& exchange);
// A body longer than the handler's read, or one that failed, ends the connection, and the answer
// says so among the handler's own fields.
void afterAskedBodyRead(BodyDrop drop, Answer& answer, Exchange& exchange);

// Whether the server drops the body that nobody read, up to maxDroppedBody: only where the answer
// would otherwise keep the connection open.
bool dropsUnreadBody(const Answer& answer, const Exchange& exchange);
void afterUnreadBodyDrop(BodyDrop drop, Exchange& exchange);

}  // namespace http
