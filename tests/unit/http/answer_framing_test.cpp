// How answers are framed: the fields the server adds, their order, length, chunking and closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/answer_framing.h"
#include "http/sniff_read.h"
#include "unit/platform_test_support.h"

namespace http {
namespace {

constexpr const char* date = "Sun, 06 Nov 1994 08:49:37 GMT";

Exchange http11() { return Exchange{}; }

Exchange http10(bool keepAlive = false) {
  Exchange e;
  e.version.minor = 0;
  e.wantsKeepAlive10 = keepAlive;
  return e;
}

Exchange headRequest(Exchange e = Exchange{}) {
  e.head = true;
  return e;
}

// The decisions and the head, as the connection makes them.
struct Planned {
  BodyMode mode;
  std::int64_t length;
  bool closeAfter;
  bool sniff;  // the connection reads the body's first bytes for a type
  std::string head;
};

Planned plan(const Answer& answer, const Exchange& exchange) {
  const AnswerPlan p = planAnswer(answer, exchange);
  return {p.mode, p.length.length, p.connection.close, p.sniff,
          renderHead(answer, exchange, p, date, p.sniff ? sniffedContentType(answer.body) : "")};
}

TEST(AnswerFraming, RedirectOfTheRootAsAGetReceivesIt) {
  Answer answer;
  answer.status = 302;
  answer.fields.set("Permissions-Policy", "serial=(self), usb=(self), fullscreen=(self)");
  answer.fields.set("Cache-Control", "no-store");
  answer.fields.set("Location", "/gmc.html");
  answer.fields.set("Content-Type", "text/html; charset=utf-8");
  answer.body = "<a href=\"/gmc.html\">Found</a>.\n\n";
  Planned p = plan(answer, http11());
  EXPECT_EQ(p.head,
            "HTTP/1.1 302 Found\r\n"
            "Cache-Control: no-store\r\n"
            "Content-Type: text/html; charset=utf-8\r\n"
            "Location: /gmc.html\r\n"
            "Permissions-Policy: serial=(self), usb=(self), fullscreen=(self)\r\n"
            "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Length: 32\r\n"
            "\r\n");
  EXPECT_EQ(p.mode, BodyMode::exact);
  EXPECT_EQ(p.length, 32);
  EXPECT_FALSE(p.closeAfter);
}

TEST(AnswerFraming, ServerFieldsFollowTheHandlersInTheirOrder) {
  Answer answer;
  answer.fields.set("X-B", "2");
  answer.fields.set("A", "1");
  answer.body = "<html>hi";
  Exchange e = http11();
  e.wantsClose = true;
  EXPECT_EQ(plan(answer, e).head,
            "HTTP/1.1 200 OK\r\nA: 1\r\nX-B: 2\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Length: 8\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
            "\r\n");
  answer.body = std::string(3000, 'a');
  EXPECT_EQ(plan(answer, http11()).head,
            "HTTP/1.1 200 OK\r\nA: 1\r\nX-B: 2\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n");
}

struct LengthCase {
  const char* name;
  int status;
  std::size_t bodySize;
  bool head;
  Exchange exchange;
  const char* declared;  // handler's Content-Length, nullptr when none
  BodyMode mode;
  const char* contentLength;  // as sent, nullptr when absent
  bool chunkedField;
  bool closeAfter;
};

TEST(AnswerFraming, LengthChunkingAndClosing) {
  const LengthCase cases[] = {
      {"empty", 200, 0, false, http11(), nullptr, BodyMode::exact, "0", false, false},
      {"at the hold-back", 200, 2048, false, http11(), nullptr, BodyMode::exact, "2048", false,
       false},
      {"past the hold-back", 200, 2049, false, http11(), nullptr, BodyMode::chunked, nullptr, true,
       false},
      {"past it on 1.0", 200, 2049, false, http10(true), nullptr, BodyMode::untilClose, nullptr,
       false, true},
      {"declared", 200, 5000, false, http11(), "5000", BodyMode::exact, "5000", false, false},
      {"invalid declared", 200, 10, false, http11(), "x", BodyMode::exact, "10", false, false},
      {"head with body", 200, 10, true, http11(), nullptr, BodyMode::none, "10", false, false},
      {"head without body", 200, 0, true, http11(), nullptr, BodyMode::none, nullptr, false, false},
      {"head with a long body", 200, 4000, true, http11(), nullptr, BodyMode::none, nullptr, false,
       false},
      {"no content", 204, 5, false, http11(), "5", BodyMode::none, nullptr, false, false},
      {"not modified", 304, 0, false, http11(), "7", BodyMode::none, nullptr, false, false},
      {"continue", 100, 0, false, http11(), nullptr, BodyMode::none, nullptr, false, false},
      {"1.0 without keep-alive", 200, 3, false, http10(), nullptr, BodyMode::exact, "3", false,
       true},
      {"1.0 keep-alive", 200, 3, false, http10(true), nullptr, BodyMode::exact, "3", false, false},
      {"1.0 keep-alive head", 200, 4000, true, http10(true), nullptr, BodyMode::none, nullptr,
       false, false},
  };
  for (const LengthCase& c : cases) {
    Answer answer;
    answer.status = c.status;
    answer.body = std::string(c.bodySize, 'a');
    if (c.declared) answer.fields.set("Content-Length", c.declared);
    Exchange e = c.head ? headRequest(c.exchange) : c.exchange;
    Planned p = plan(answer, e);
    EXPECT_EQ(p.mode, c.mode) << c.name;
    std::string cl = std::string("Content-Length: ") + (c.contentLength ? c.contentLength : "");
    EXPECT_EQ(p.head.find(cl + "\r\n") != std::string::npos, c.contentLength != nullptr)
        << c.name << "\n"
        << p.head;
    if (!c.contentLength) {
      EXPECT_EQ(p.head.find("Content-Length"), std::string::npos) << c.name;
    }
    EXPECT_EQ(p.head.find("Transfer-Encoding: chunked") != std::string::npos, c.chunkedField)
        << c.name;
    EXPECT_EQ(p.closeAfter, c.closeAfter) << c.name;
  }
}

TEST(AnswerFraming, LengthAndBodyModeDecidedAlone) {
  struct Case {
    const char* name;
    int status;
    std::size_t bodySize;
    const char* field;  // a field of the handler's, nullptr when none
    const char* value;
    Exchange exchange;
    LengthDecision length;
    BodyMode mode;
  };
  const Case cases[] = {
      {"declared with blanks",
       200,
       3,
       "Content-Length",
       " 12 ",
       http11(),
       {12, true},
       BodyMode::exact},
      {"declared overflow",
       200,
       3,
       "Content-Length",
       "99999999999999999999",
       http11(),
       {3, false},
       BodyMode::exact},
      {"handler encoding",
       200,
       3,
       "Transfer-Encoding",
       "chunked",
       http11(),
       {-1, false},
       BodyMode::chunked},
      {"identity on 1.1",
       200,
       3,
       "Transfer-Encoding",
       "identity",
       http11(),
       {-1, false},
       BodyMode::untilClose},
      {"1.0 past the hold-back",
       200,
       2049,
       nullptr,
       nullptr,
       http10(true),
       {-1, false},
       BodyMode::untilClose},
      {"head past the hold-back",
       200,
       2049,
       nullptr,
       nullptr,
       headRequest(),
       {-1, false},
       BodyMode::none},
      {"no content", 204, 0, "Content-Length", "3", http11(), {-1, false}, BodyMode::none},
  };
  for (const Case& c : cases) {
    Answer answer;
    answer.status = c.status;
    answer.body = std::string(c.bodySize, 'a');
    if (c.field) answer.fields.set(c.field, c.value);
    const AnswerPlan plan = planAnswer(answer, c.exchange);
    EXPECT_EQ(plan.length.length, c.length.length) << c.name;
    EXPECT_EQ(plan.length.declared, c.length.declared) << c.name;
    EXPECT_EQ(plan.mode, c.mode) << c.name;
  }
}

TEST(AnswerFraming, ADroppedBodyThatFailsTurnsOnlyTheConnectionDecision) {
  Answer answer;
  answer.body = "abc";
  answer.fields.set("Connection", "keep-alive");
  for (Exchange exchange : {http11(), http10(true)}) {
    const AnswerPlan kept = planAnswer(answer, exchange);
    ASSERT_FALSE(kept.connection.close);
    Exchange failed = exchange;
    failed.mustClose = true;
    Exchange tooLarge = exchange;
    tooLarge.bodyTooLarge = true;
    for (const Exchange& after : {failed, tooLarge}) {
      const AnswerPlan plan = planAnswer(answer, after);
      EXPECT_EQ(plan.length.length, kept.length.length);
      EXPECT_EQ(plan.mode, kept.mode);
      const ConnectionDecision& decision = plan.connection;
      EXPECT_TRUE(decision.close);
      EXPECT_TRUE(decision.dropHandlerField);
      const bool saysClose = after.version.atLeast11() || after.bodyTooLarge;
      EXPECT_EQ(decision.field, saysClose ? "close" : "") << after.version.minor;
    }
  }
}

TEST(AnswerFraming, WhatTheRequestAsksOfTheConnection) {
  struct Case {
    const char* name;
    int minor;
    std::vector<const char*> connection;  // the request's Connection lines
    bool wantsClose;
    bool wantsKeepAlive10;
  };
  const Case cases[] = {
      {"none", 1, {}, false, false},
      {"close in a list", 1, {"keep-alive, Close"}, true, false},
      {"close on a second line", 1, {"foo", "close"}, true, false},
      {"1.1 keep-alive means nothing more", 1, {"keep-alive"}, false, false},
      {"1.0 keep-alive", 0, {"Keep-Alive"}, false, true},
      {"1.0 keep-alive on a second line", 0, {"foo", "keep-alive"}, false, true},
      {"a longer token is not close", 1, {"closed"}, false, false},
  };
  for (const Case& c : cases) {
    Request request;
    request.version.minor = c.minor;
    for (const char* value : c.connection) request.headers.push_back({"Connection", value});
    Exchange e = exchangeFor(request);
    EXPECT_EQ(e.wantsClose, c.wantsClose) << c.name;
    EXPECT_EQ(e.wantsKeepAlive10, c.wantsKeepAlive10) << c.name;
  }
}

TEST(AnswerFraming, ConnectionField) {
  struct Case {
    const char* name;
    Exchange exchange;
    const char* handlerConnection;
    bool closeConnection;
    std::size_t bodySize;
    const char* expected;  // the Connection lines of the head, in order
    bool closeAfter;
  };
  Exchange mustClose = http11();
  mustClose.mustClose = true;
  Exchange tooLarge10 = http10(true);
  tooLarge10.bodyTooLarge = true;
  const Case cases[] = {
      {"1.1 default", http11(), nullptr, false, 3, "", false},
      {"1.1 server closes", mustClose, nullptr, false, 3, "Connection: close\r\n", true},
      {"handler closes", http11(), "close", false, 3, "Connection: close\r\n", true},
      {"handler keep-alive overruled", mustClose, "keep-alive", false, 3, "Connection: close\r\n",
       true},
      {"answer closes on 1.1", http11(), nullptr, true, 3, "Connection: close\r\n", true},
      {"answer closes on 1.0", http10(true), nullptr, true, 3, "", true},
      {"1.0 keep-alive", http10(true), nullptr, false, 3, "Connection: keep-alive\r\n", false},
      {"1.0 keep-alive handler field kept", http10(true), "keep-alive", false, 3,
       "Connection: keep-alive\r\n", false},
      {"1.0 plain", http10(), nullptr, false, 3, "", true},
      {"1.0 unmeasured", http10(true), nullptr, false, 3000, "", true},
      {"1.0 body too large", tooLarge10, nullptr, false, 3, "Connection: close\r\n", true},
  };
  for (const Case& c : cases) {
    Answer answer;
    answer.body = std::string(c.bodySize, 'a');
    answer.closeConnection = c.closeConnection;
    if (c.handlerConnection) answer.fields.set("Connection", c.handlerConnection);
    Planned p = plan(answer, c.exchange);
    std::string lines;
    for (std::size_t at = p.head.find("Connection: "); at != std::string::npos;
         at = p.head.find("Connection: ", at + 1)) {
      lines += p.head.substr(at, p.head.find("\r\n", at) + 2 - at);
    }
    EXPECT_EQ(lines, c.expected) << c.name << "\n" << p.head;
    EXPECT_EQ(p.closeAfter, c.closeAfter) << c.name;
  }
}

TEST(AnswerFraming, SniffingAndSuppressedFields) {
  struct Case {
    const char* name;
    int status;
    const char* field;
    const char* value;
    std::string body;
    const char* type;  // the Content-Type line's value, nullptr when none
    bool sniffs;       // the body's first bytes are read for it
  };
  const Case cases[] = {
      {"sniffed html", 200, nullptr, nullptr, "<!DOCTYPE html><p>", "text/html; charset=utf-8",
       true},
      {"sniffed binary", 200, nullptr, nullptr, std::string("\0\1\2", 3),
       "application/octet-stream", true},
      {"empty body", 200, nullptr, nullptr, "", nullptr, true},
      {"handler type", 200, "Content-Type", "image/png", "<html>", "image/png", false},
      {"empty handler type", 200, "Content-Type", "", "<html>", "", false},
      {"encoded", 200, "Content-Encoding", "gzip", "<html>", nullptr, false},
      {"empty encoding", 200, "Content-Encoding", "", "<html>", "text/html; charset=utf-8", true},
      {"handler chunked", 200, "Transfer-Encoding", "chunked", "<html>", nullptr, false},
      {"304 drops the type", 304, "Content-Type", "text/css", "", nullptr, false},
      {"204 keeps the type", 204, "Content-Type", "text/css", "", "text/css", false},
  };
  for (const Case& c : cases) {
    Answer answer;
    answer.status = c.status;
    answer.body = c.body;
    if (c.field) answer.fields.set(c.field, c.value);
    Planned p = plan(answer, http11());
    EXPECT_EQ(p.sniff, c.sniffs) << c.name;
    std::size_t at = p.head.find("Content-Type: ");
    ASSERT_EQ(at != std::string::npos, c.type != nullptr) << c.name << "\n" << p.head;
    if (c.type) {
      std::size_t end = p.head.find("\r\n", at);
      EXPECT_EQ(p.head.substr(at + 14, end - at - 14), c.type) << c.name;
    }
  }
}

TEST(AnswerFraming, StatusLinesAndHandlerDate) {
  Answer answer;
  answer.status = 416;
  answer.fields.set("Date", "then");
  answer.fields.set("Content-Length", "0");
  EXPECT_EQ(plan(answer, http10(true)).head,
            "HTTP/1.0 416 Requested Range Not Satisfiable\r\nContent-Length: 0\r\nDate: then\r\n"
            "Connection: keep-alive\r\n\r\n");
  answer.status = 299;
  EXPECT_EQ(plan(answer, http11()).head.substr(0, 30), "HTTP/1.1 299 status code 299\r\n");
  Exchange preface;
  preface.version.major = 2;
  preface.version.minor = 0;
  EXPECT_EQ(plan(answer, preface).head.substr(0, 9), "HTTP/1.1 ");
}

TEST(AnswerFraming, LineBreaksInFieldsCannotForgeFields) {
  // A break in the first eight bytes, in a later word, in the bytes after the last whole word, and
  // in a name.
  const std::vector<std::pair<Field, std::string>> cases = {
      {{"X", "a\r\nSet-Cookie: b"}, "X: a  Set-Cookie: b\r\n"},
      {{"X", "abcdefghij\nSet-Cookie: b"}, "X: abcdefghij Set-Cookie: b\r\n"},
      {{"X", "abcdefgh\rY"}, "X: abcdefgh Y\r\n"},
      {{"X-Name\r\nSet-Cookie", "b"}, "X-Name  Set-Cookie: b\r\n"},
      {{"X", "tab\tkept"}, "X: tab\tkept\r\n"},
  };
  for (const auto& [field, line] : cases) {
    Answer answer;
    answer.fields.set(field.name, field.value);
    EXPECT_NE(plan(answer, http11()).head.find(line), std::string::npos) << line;
  }
}

TEST(AnswerFraming, FileRegionsCountLikeMemory) {
  const testsupport::TemporaryFolder folder;
  auto opened = platform::File::open(
      folder.write("framing.pdf", "%PDF-1.4 and more" + std::string(3000, ' ')));
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  auto file = std::make_shared<platform::File>(std::move(*opened));
  Answer answer;
  answer.body = Body(FileRegion{file, 0, 17});
  Planned small = plan(answer, http11());
  EXPECT_EQ(small.mode, BodyMode::exact);
  EXPECT_EQ(small.length, 17);
  EXPECT_NE(small.head.find("Content-Type: application/pdf\r\n"), std::string::npos);
  answer.body = Body(FileRegion{file, 0, 3017});
  EXPECT_EQ(plan(answer, http11()).mode, BodyMode::chunked);
  answer.fields.set("Content-Length", "3017");
  EXPECT_EQ(plan(answer, http11()).mode, BodyMode::exact);
}

}  // namespace
}  // namespace http
