// What a request asks of its connection: closing, expectations, and request bodies nobody reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/answer_framing.h"
#include "http/exchange.h"

namespace http {
namespace {

struct Asked {
  int minor = 1;
  std::vector<Field> fields;
  BodyFraming body;
  bool framingSuspect = false;
};

Exchange exchangeOf(const Asked& asked) {
  Request request;
  request.version.minor = asked.minor;
  request.headers = asked.fields;
  RequestHead head;
  head.version = request.version;
  head.body = asked.body;
  head.framingSuspect = asked.framingSuspect;
  return exchangeFor(request, head);
}

constexpr BodyFraming noBody{};
constexpr BodyFraming emptyLength{BodyKind::length, 0};
constexpr BodyFraming tenBytes{BodyKind::length, 10};
constexpr BodyFraming chunked{BodyKind::chunked, 0};

TEST(Exchange, WhatTheRequestAsksOfTheConnection) {
  struct Case {
    const char* name;
    Asked asked;
    bool wantsClose;
    bool wantsKeepAlive10;
    bool mustClose;
    bool bodyUnread;
  };
  const Case cases[] = {
      {"none", {1, {}, noBody}, false, false, false, false},
      {"close in a list",
       {1, {{"Connection", "keep-alive, Close"}}, noBody},
       true,
       false,
       false,
       false},
      {"close on a second line",
       {1, {{"Connection", "foo"}, {"connection", "close"}}, noBody},
       true,
       false,
       false,
       false},
      {"1.1 keep-alive means nothing more",
       {1, {{"Connection", "keep-alive"}}, noBody},
       false,
       false,
       false,
       false},
      {"1.0 keep-alive", {0, {{"Connection", "Keep-Alive"}}, noBody}, false, true, false, false},
      {"1.0 keep-alive on a second line",
       {0, {{"Connection", "foo"}, {"Connection", "keep-alive"}}, noBody},
       false,
       true,
       false,
       false},
      {"a longer token is not close",
       {1, {{"Connection", "closed"}}, noBody},
       false,
       false,
       false,
       false},
      {"a length of zero is no body", {1, {}, emptyLength}, false, false, false, false},
      {"a body", {1, {}, tenBytes}, false, false, false, true},
      {"a chunked body", {1, {}, chunked}, false, false, false, true},
      {"framing not to be trusted", {0, {}, chunked, true}, false, false, true, true},
      {"continue awaited for a body",
       {1, {{"Expect", "100-continue"}}, tenBytes},
       false,
       false,
       true,
       true},
      {"continue without a body",
       {1, {{"Expect", "100-continue"}}, noBody},
       false,
       false,
       false,
       false},
      {"continue on 1.0 is not awaited",
       {0, {{"Expect", "100-continue"}}, tenBytes},
       false,
       false,
       false,
       true},
  };
  for (const Case& c : cases) {
    const Exchange e = exchangeOf(c.asked);
    EXPECT_EQ(e.wantsClose, c.wantsClose) << c.name;
    EXPECT_EQ(e.wantsKeepAlive10, c.wantsKeepAlive10) << c.name;
    EXPECT_EQ(e.mustClose, c.mustClose) << c.name;
    EXPECT_EQ(e.bodyUnread, c.bodyUnread) << c.name;
  }
}

TEST(Exchange, OnlyAnExpectationOfContinueReachesTheHandler) {
  const std::vector<std::pair<const char*, bool>> cases = {{"", false},
                                                           {"100-continue", false},
                                                           {" 100-Continue ", false},
                                                           {"200-ok", true},
                                                           {"100-continue, x", true}};
  for (const auto& [expect, refused] : cases) {
    const std::vector<Field> fields = {{"Expect", expect}};
    Request request;
    if (*expect) request.headers = fields;
    Answer answer;
    EXPECT_EQ(refuseExpectation(request, answer), refused) << expect;
    EXPECT_EQ(answer.status, refused ? 417 : 200) << expect;
    const std::optional<std::string_view> connection = answer.fields.find("Connection");
    EXPECT_EQ(connection == "close", refused) << expect;
  }
}

TEST(Exchange, AReadAskedByTheHandlerThatFallsShortClosesInTheHandlersFields) {
  Answer answer;
  answer.readRequestBody = 4096;
  EXPECT_EQ(askedBodyRead(answer, exchangeOf({1, {}, tenBytes})), 4096);
  EXPECT_EQ(askedBodyRead(answer, exchangeOf({1, {}, noBody})), 0);
  EXPECT_EQ(askedBodyRead(answer, exchangeOf({1, {{"Expect", "100-continue"}}, tenBytes})), 0)
      << "a peer awaiting 100 Continue sends nothing to read";
  EXPECT_EQ(askedBodyRead(Answer{}, exchangeOf({1, {}, tenBytes})), 0);

  for (const BodyDrop drop : {BodyDrop::dropped, BodyDrop::tooLarge, BodyDrop::failed}) {
    Answer read;
    Exchange e = exchangeOf({1, {}, tenBytes});
    afterAskedBodyRead(drop, read, e);
    const bool closes = drop != BodyDrop::dropped;
    EXPECT_EQ(e.mustClose, closes);
    EXPECT_EQ(read.fields.has("Connection"), closes);
  }
}

TEST(Exchange, AnUnreadBodyIsDroppedOnlyWhereTheConnectionWouldStay) {
  Answer answer;
  answer.body = "abc";
  EXPECT_TRUE(dropsUnreadBody(answer, exchangeOf({1, {}, tenBytes})));
  EXPECT_FALSE(dropsUnreadBody(answer, exchangeOf({1, {}, noBody})));
  EXPECT_FALSE(dropsUnreadBody(answer, exchangeOf({1, {{"Connection", "close"}}, tenBytes})));
  EXPECT_FALSE(dropsUnreadBody(answer, exchangeOf({0, {}, tenBytes})));
  answer.closeConnection = true;
  EXPECT_FALSE(dropsUnreadBody(answer, exchangeOf({1, {}, tenBytes})));
}

TEST(Exchange, ABodyThatCouldNotBeDroppedTurnsOnlyTheConnectionDecision) {
  Answer answer;
  answer.body = "abc";
  answer.fields.set("Connection", "keep-alive");
  for (int minor : {1, 0}) {
    Exchange asked = exchangeOf({minor, {{"Connection", "keep-alive"}}, tenBytes});
    ASSERT_TRUE(dropsUnreadBody(answer, asked)) << minor;
    Exchange dropped = asked;
    afterUnreadBodyDrop(BodyDrop::dropped, dropped);
    dropped.bodyUnread = false;
    const AnswerPlan kept = planAnswer(answer, dropped);
    EXPECT_FALSE(kept.connection.close);
    EXPECT_FALSE(kept.connection.linger);
    for (const BodyDrop drop : {BodyDrop::tooLarge, BodyDrop::failed}) {
      Exchange after = asked;
      afterUnreadBodyDrop(drop, after);
      const AnswerPlan plan = planAnswer(answer, after);
      EXPECT_EQ(plan.length.length, kept.length.length);
      EXPECT_EQ(plan.mode, kept.mode);
      EXPECT_TRUE(plan.connection.close);
      EXPECT_TRUE(plan.connection.linger) << "the rest of the body is still unread";
      EXPECT_TRUE(plan.connection.dropHandlerField);
      const bool saysClose = minor == 1 || drop == BodyDrop::tooLarge;
      EXPECT_EQ(plan.connection.field, saysClose ? "close" : "") << minor;
    }
  }
}

}  // namespace
}  // namespace http
