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
  std::string head = "kept";
  renderHead(answer, exchange, p, date, p.sniff ? sniffedContentType(answer.body) : "", head);
  EXPECT_TRUE(head.starts_with("kept")) << "the head goes behind what the buffer holds";
  return {p.mode, p.length.length, p.connection.close, p.sniff, head.substr(4)};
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

TEST(AnswerFraming, ServerFieldsFollowTheHandlersSortedByName) {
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

TEST(AnswerFraming, LengthChunkingAndClosing) {
  struct Case {
    const char* name;
    int status;
    std::size_t bodySize;
    Exchange exchange;
    const char* field;  // a field of the handler's, nullptr when none
    const char* value;
    std::int64_t length;
    bool declared;
    BodyMode mode;
    const char* contentLength;  // as sent, nullptr when absent
    bool chunkedField;
    bool closeAfter;
  };
  const char* cl = "Content-Length";
  const char* te = "Transfer-Encoding";
  const Case cases[] = {
      {"empty", 200, 0, http11(), nullptr, nullptr, 0, false, BodyMode::exact, "0", false, false},
      {"at the hold-back", 200, 2048, http11(), nullptr, nullptr, 2048, false, BodyMode::exact,
       "2048", false, false},
      {"past the hold-back", 200, 2049, http11(), nullptr, nullptr, -1, false, BodyMode::chunked,
       nullptr, true, false},
      {"past it on 1.0", 200, 2049, http10(true), nullptr, nullptr, -1, false, BodyMode::untilClose,
       nullptr, false, true},
      {"declared", 200, 5000, http11(), cl, "5000", 5000, true, BodyMode::exact, "5000", false,
       false},
      {"declared with blanks", 200, 3, http11(), cl, " 12 ", 12, true, BodyMode::exact, " 12 ",
       false, false},
      {"invalid declared", 200, 10, http11(), cl, "x", 10, false, BodyMode::exact, "10", false,
       false},
      {"declared overflow", 200, 3, http11(), cl, "99999999999999999999", 3, false, BodyMode::exact,
       "3", false, false},
      {"handler encoding", 200, 3, http11(), te, "chunked", -1, false, BodyMode::chunked, nullptr,
       true, false},
      {"identity on 1.1", 200, 3, http11(), te, "identity", -1, false, BodyMode::untilClose,
       nullptr, false, true},
      {"head with body", 200, 10, headRequest(), nullptr, nullptr, 10, false, BodyMode::none, "10",
       false, false},
      {"head without body", 200, 0, headRequest(), nullptr, nullptr, -1, false, BodyMode::none,
       nullptr, false, false},
      {"head with a long body", 200, 4000, headRequest(), nullptr, nullptr, -1, false,
       BodyMode::none, nullptr, false, false},
      {"no content", 204, 5, http11(), cl, "5", -1, false, BodyMode::none, nullptr, false, false},
      {"not modified", 304, 0, http11(), cl, "7", -1, false, BodyMode::none, nullptr, false, false},
      {"continue", 100, 0, http11(), nullptr, nullptr, -1, false, BodyMode::none, nullptr, false,
       false},
      {"1.0 without keep-alive", 200, 3, http10(), nullptr, nullptr, 3, false, BodyMode::exact, "3",
       false, true},
      {"1.0 keep-alive", 200, 3, http10(true), nullptr, nullptr, 3, false, BodyMode::exact, "3",
       false, false},
      {"1.0 keep-alive head", 200, 4000, headRequest(http10(true)), nullptr, nullptr, -1, false,
       BodyMode::none, nullptr, false, false},
  };
  for (const Case& c : cases) {
    Answer answer;
    answer.status = c.status;
    answer.body = std::string(c.bodySize, 'a');
    if (c.field) answer.fields.set(c.field, c.value);
    const AnswerPlan decided = planAnswer(answer, c.exchange);
    EXPECT_EQ(decided.length.length, c.length) << c.name;
    EXPECT_EQ(decided.length.declared, c.declared) << c.name;
    const Planned p = plan(answer, c.exchange);
    EXPECT_EQ(p.mode, c.mode) << c.name;
    const std::string line =
        std::string("Content-Length: ") + (c.contentLength ? c.contentLength : "");
    EXPECT_EQ(p.head.find(line + "\r\n") != std::string::npos, c.contentLength != nullptr)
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
