// What a live server answers on its own: fixed error answers, Expect, the target "*", unread bodies
// and failing handlers.
#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <string>
#include <thread>

#include "http/request_head.h"
#include "http/router.h"
#include "http/server_support.h"

namespace http::testing {
namespace {

Handler plainOk() {
  return [](Answer& answer, const Request& request) { answer.body = "ok " + request.path; };
}

Handler routed() {
  auto router = std::make_shared<Router>();
  router->handle("/", plainOk());
  return [router](Answer& answer, const Request& request) { router->serve(answer, request); };
}

const std::string errorBlock =
    "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";

TEST(ServerAnswers, MalformedRequestsGetTheFixedAnswerAndLoseTheConnection) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request: missing required Host header" +
                                     errorBlock + "400 Bad Request: missing required Host header"},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: \x01\r\n\r\n",
       "HTTP/1.1 400 Bad Request: invalid header value" + errorBlock +
           "400 Bad Request: invalid header value"},
      {"GET / HTTP/3.0\r\nHost: a\r\n\r\n",
       "HTTP/1.1 505 HTTP Version Not Supported: unsupported protocol version" + errorBlock +
           "505 HTTP Version Not Supported: unsupported protocol version"},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 501 Not Implemented" + errorBlock + "Unsupported transfer encoding"},
      {"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n",
       "HTTP/1.1 400 Bad Request" + errorBlock + "400 Bad Request"},
  };
  TestServer server(plainOk());
  for (const auto& [request, answer] : cases) {
    Client client(server.port());
    client.send(request + "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(client.readUntilClose(), answer) << request;
  }
}

TEST(ServerAnswers, OversizedHeadGets431AndTheServerEndsTheConnection) {
  TestServer server(plainOk());
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\nX-Long: " + std::string(maxHeadBytes, 'a'));
  EXPECT_EQ(client.readUntilClose(), "HTTP/1.1 431 Request Header Fields Too Large" + errorBlock +
                                         "431 Request Header Fields Too Large");
}

struct Upload {
  std::string answer;
  asio::error_code reading;  // what ended the reading
  asio::error_code sending;  // none when the whole body went
};

// Sends `head` and `body` from a thread of its own while it reads the answer. A reset reaches
// whichever side meets it first, and only that side.
Upload uploadWhileReading(std::uint16_t port, const std::string& head, const std::string& body) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), port});
  Upload upload;
  std::thread sender([&] {
    asio::write(socket, std::array{asio::buffer(head), asio::buffer(body)}, upload.sending);
  });
  char buffer[4096];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(buffer), upload.reading);
    upload.answer.append(buffer, n);
    if (upload.reading) break;
  }
  sender.join();
  return upload;
}

// The peer of a refused request may still be sending its body. The close lingers, so that the
// peer reads the whole answer and then the server's close, where closing with its bytes unread
// would reset the connection and could cost the peer the answer.
TEST(ServerAnswers, ARefusedUploadReadsItsWholeAnswerAndThenTheClose) {
  const std::string body(32 << 20, 'u');
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 501 Not Implemented" + errorBlock + "Unsupported transfer encoding"},
      {"POST / HTTP/1.1\r\nHost: a\r\n" + length + "Content-Length: 5\r\n\r\n",
       "HTTP/1.1 400 Bad Request" + errorBlock + "400 Bad Request"},
      {"POST / HTTP/1.1\r\n" + length + "\r\n",
       "HTTP/1.1 400 Bad Request: missing required Host header" + errorBlock +
           "400 Bad Request: missing required Host header"},
      {"POST / HTTP/3.0\r\nHost: a\r\n" + length + "\r\n",
       "HTTP/1.1 505 HTTP Version Not Supported: unsupported protocol version" + errorBlock +
           "505 HTTP Version Not Supported: unsupported protocol version"},
      {"POST / HTTP/1.1\r\nHost: a\r\nExpect: upload\r\n" + length + "\r\n",
       "HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\n"},
      {"POST * HTTP/1.1\r\nHost: a\r\n" + length + "\r\n",
       "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n"},
  };
  TestServer server(routed());
  for (const auto& [head, answer] : cases) {
    const Upload upload = uploadWhileReading(server.port(), head, body);
    // The answers with a Date are known up to it, and end with their empty line.
    const std::string& received = upload.answer;
    const bool whole = received.starts_with(answer) &&
                       (received.size() == answer.size() || received.ends_with("\r\n\r\n"));
    EXPECT_TRUE(whole) << head << "\n" << received;
    EXPECT_EQ(upload.reading, asio::error::eof) << head << upload.reading.message();
    EXPECT_FALSE(upload.sending) << head << upload.sending.message();
  }
}

TEST(ServerAnswers, HeadAtTheLimitIsServed) {
  TestServer server(plainOk());
  Client client(server.port());
  std::string head = "GET /x HTTP/1.1\r\nHost: a\r\nX-Long: ";
  head += std::string(maxHeadBytes - head.size() - 4, 'a') + "\r\n\r\n";
  client.send(head);
  EXPECT_EQ(client.read().body, "ok /x");
}

TEST(ServerAnswers, PrefaceOfHttp2ReachesTheRoutersRefusal) {
  TestServer server(routed());
  Client client(server.port());
  client.send("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
  Response response = client.read();
  EXPECT_EQ(response.statusLine(), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(response.fieldNames(),
            (std::vector<std::string>{"Connection", "Date", "Content-Length"}));
  EXPECT_EQ(response.field("Connection"), "close");
  EXPECT_EQ(response.field("Content-Length"), "0");
  EXPECT_TRUE(client.closedByServer());
}

TEST(ServerAnswers, OptionsAsteriskDropsASmallBodyAndClosesOnALongOne) {
  TestServer server(routed());
  Client small(server.port());
  small.send("OPTIONS * HTTP/1.1\r\nHost: a\r\nContent-Length: 4096\r\n\r\n" +
             std::string(4096, 'b') + "GET /next HTTP/1.1\r\nHost: a\r\n\r\n");
  Response options = small.read();
  EXPECT_EQ(options.statusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(options.fieldNames(), (std::vector<std::string>{"Content-Length", "Date"}));
  EXPECT_EQ(small.read().body, "ok /next");

  Client large(server.port());
  large.send("OPTIONS * HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n1001\r\n" +
             std::string(4097, 'b') + "\r\n0\r\n\r\n");
  Response refused = large.read();
  EXPECT_EQ(refused.fieldNames(),
            (std::vector<std::string>{"Connection", "Content-Length", "Date"}));
  EXPECT_EQ(refused.field("Connection"), "close");
  EXPECT_TRUE(large.closedByServer());
}

TEST(ServerAnswers, UnexpectedExpectationGets417WithoutTheHandler) {
  bool called = false;
  TestServer server([&](Answer&, const Request&) { called = true; });
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\nExpect: something\r\n\r\n");
  Response response = client.read();
  EXPECT_EQ(response.statusLine(), "HTTP/1.1 417 Expectation Failed");
  EXPECT_EQ(response.fieldNames(),
            (std::vector<std::string>{"Connection", "Date", "Content-Length"}));
  EXPECT_EQ(response.field("Connection"), "close");
  EXPECT_EQ(response.field("Content-Length"), "0");
  EXPECT_TRUE(client.closedByServer());
  EXPECT_FALSE(called);
}

TEST(ServerAnswers, ContinueIsNeverSentAndTheConnectionCloses) {
  TestServer server(routed());
  // The body is held back, as a peer awaiting "100 Continue" does.
  const std::pair<const char*, const char*> cases[] = {{"PUT /up", "ok /up"}, {"OPTIONS *", ""}};
  for (const auto& [requestLine, body] : cases) {
    Client client(server.port());
    client.send(std::string(requestLine) +
                " HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\n");
    Response response = client.read();
    EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK") << requestLine;
    EXPECT_EQ(response.body, body) << requestLine;
    EXPECT_EQ(response.field("Connection"), "close") << requestLine;
    EXPECT_TRUE(client.closedByServer()) << requestLine;
  }
}

struct BodyCase {
  const char* name;
  std::string request;  // head and body of the first request
  bool keeps;
};

TEST(ServerAnswers, UnreadBodiesAreDroppedUpToTheLimit) {
  auto chunkedBody = [](std::size_t size) {
    std::string body;
    for (std::size_t left = size; left > 0;) {
      std::size_t n = std::min<std::size_t>(left, 10000);
      char line[16];
      std::snprintf(line, sizeof line, "%zx\r\n", n);
      body += line + std::string(n, 'c') + "\r\n";
      left -= n;
    }
    return body + "0\r\n\r\n";
  };
  const BodyCase cases[] = {
      {"short length", "POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n0123456789", true},
      {"just below the limit",
       "POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 262143\r\n\r\n" + std::string(262143, 'b'),
       true},
      {"at the limit", "POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 262144\r\n\r\n", false},
      {"chunked at the limit",
       "POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody(262144),
       true},
      {"chunked past the limit",
       "POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody(262145),
       false},
      {"trailer past the limit",
       "POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: " +
           std::string(262200, 'v') + "\r\n\r\n",
       false},
      {"broken chunking", "POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       false},
  };
  TestServer server(plainOk());
  for (const BodyCase& c : cases) {
    Client client(server.port());
    client.send(c.request);
    Response first = client.read();
    EXPECT_EQ(first.body, "ok /a") << c.name;
    if (c.keeps) {
      EXPECT_EQ(first.field("Connection"), std::nullopt) << c.name;
      client.send("GET /b HTTP/1.1\r\nHost: a\r\n\r\n");
      EXPECT_EQ(client.read().body, "ok /b") << c.name;
    } else {
      EXPECT_EQ(first.field("Connection"), "close") << c.name;
      EXPECT_TRUE(client.closedByServer()) << c.name;
    }
  }
}

TEST(ServerAnswers, FailingHandlerEndsOnlyItsConnection) {
  TestServer server([](Answer& answer, const Request& request) {
    if (request.path == "/boom") throw std::runtime_error("exploded");
    answer.body = "fine";
  });
  Client other(server.port());
  other.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(other.read().body, "fine");
  ::testing::internal::CaptureStderr();
  Client failing(server.port());
  failing.send("GET /boom HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(failing.readUntilClose(), "");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("exploded"), std::string::npos) << log;
  other.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(other.read().body, "fine");
}

TEST(ServerAnswers, EveryAnswerCarriesADateAndNoServerField) {
  TestServer server(plainOk());
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  Response response = client.read();
  ASSERT_TRUE(response.field("Date").has_value());
  EXPECT_EQ(response.field("Date")->size(), 29u);
  EXPECT_EQ(response.field("Date")->substr(25), " GMT");
  EXPECT_EQ(response.field("Server"), std::nullopt);
}

}  // namespace
}  // namespace http::testing
