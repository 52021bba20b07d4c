#include "http/exchange.h"

#include <string_view>

#include "http/answer_framing.h"
#include "http/field_syntax.h"
#include "platform/ascii.h"

namespace http {
namespace {

bool hasBody(const BodyFraming& body) {
  return body.kind == BodyKind::chunked || (body.kind == BodyKind::length && body.length > 0);
}

}  // namespace

Exchange exchangeFor(const Request& request, const RequestHead& head) {
  Exchange exchange;
  exchange.head = request.method == "HEAD";
  exchange.version = request.version;
  // Every "Connection" line counts: repeated lines form one list.
  bool keepAlive = false;
  for (const Field& field : request.headers) {
    if (!platform::equalsIgnoreCase(field.name, "Connection")) continue;
    exchange.wantsClose = exchange.wantsClose || hasToken(field.value, "close");
    keepAlive = keepAlive || hasToken(field.value, "keep-alive");
  }
  exchange.wantsKeepAlive10 = !exchange.version.atLeast11() && keepAlive;
  exchange.bodyUnread = hasBody(head.body);
  const bool awaitsContinue =
      !trimBlanks(request.header("Expect")).empty() && exchange.version.atLeast11();
  exchange.mustClose = head.framingSuspect || (awaitsContinue && exchange.bodyUnread);
  return exchange;
}

bool refuseExpectation(const Request& request, Answer& answer) {
  const std::string_view expect = trimBlanks(request.header("Expect"));
  if (expect.empty() || platform::equalsIgnoreCase(expect, "100-continue")) return false;
  answer.status = 417;
  answer.fields.setFixed("Connection", "close");
  return true;
}

std::int64_t askedBodyRead(const Answer& answer, const Exchange& exchange) {
  // A connection that ends after this answer needs no draining, and a peer that awaits
  // "100 Continue" would never send what the read waits for.
  if (!exchange.bodyUnread || exchange.mustClose) return 0;
  return answer.readRequestBody > 0 ? answer.readRequestBody : 0;
}

void afterAskedBodyRead(BodyDrop drop, Answer& answer, Exchange& exchange) {
  if (drop == BodyDrop::dropped) return;
  answer.fields.setFixed("Connection", "close");
  exchange.mustClose = true;
}

bool dropsUnreadBody(const Answer& answer, const Exchange& exchange) {
  return exchange.bodyUnread && !closesConnection(answer, exchange);
}

void afterUnreadBodyDrop(BodyDrop drop, Exchange& exchange) {
  exchange.bodyTooLarge = drop == BodyDrop::tooLarge;
  exchange.mustClose = exchange.mustClose || drop == BodyDrop::failed;
}

}  // namespace http
