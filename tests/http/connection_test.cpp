// Persistent connections, pipelining and body framing on a live server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/server_support.h"

namespace http::testing {
namespace {

Handler echoPath() {
  return [](Answer& answer, const Request& request) {
    if (request.path == "/big") {
      answer.body = std::string(5000, 'x');
    } else if (request.path.starts_with("/padded/")) {
      // Short enough to leave with its head in one write.
      answer.body = "path=" + request.path + std::string(2000 - 5 - request.path.size(), '.');
    } else if (request.path == "/declared") {
      answer.fields.set("Content-Length", "3");
      answer.body = "abc";
    } else {
      answer.body = "path=" + request.path;
    }
  };
}

TEST(Connection, KeepAliveServesSeveralRequestsInTurn) {
  TestServer server(echoPath());
  Client client(server.port());
  for (const char* path : {"/a", "/b", "/c"}) {
    client.send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    Response response = client.read();
    EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(response.body, std::string("path=") + path);
    EXPECT_EQ(response.field("Connection"), std::nullopt);
  }
}

TEST(Connection, PipelinedRequestsAreAnsweredInOrder) {
  TestServer server(echoPath());
  Client client(server.port());
  std::string burst;
  for (int i = 0; i < 20; ++i)
    burst += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  client.send(burst);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(client.read().body, "path=/" + std::to_string(i));
}

// The client reads nothing until it has sent every request, so the answers fill the socket and
// the server must finish each one before it reads on; the burst also reaches the server in reads
// that end inside a head.
TEST(Connection, PipelinedAnswersThatMeetAFullSocketStayWholeAndInOrder) {
  TestServer server(echoPath());
  Client client(server.port());
  constexpr int count = 1000;
  std::string burst;
  for (int i = 0; i < count; ++i)
    burst += "GET /padded/" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  client.send(burst);
  for (int i = 0; i < count; ++i) {
    const std::string path = "/padded/" + std::to_string(i);
    Response response = client.read();
    ASSERT_EQ(response.body, "path=" + path + std::string(2000 - 5 - path.size(), '.'));
  }
  client.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.read().body, "path=/a");
}

TEST(Connection, HeadArrivingInPiecesIsAnsweredAndTheNextServed) {
  TestServer server(echoPath());
  Client client(server.port());
  const std::string request = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
  for (std::size_t cut : {std::size_t{1}, request.size() / 2, request.size() - 1}) {
    client.send(request.substr(0, cut));
    EXPECT_TRUE(client.staysOpenIdle(std::chrono::milliseconds(50)));
    client.send(request.substr(cut) + "GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.read().body, "path=/a");
    EXPECT_EQ(client.read().body, "path=/b");
  }
}

TEST(Connection, LongUnmeasuredBodyIsChunkedOnHttp11) {
  TestServer server(echoPath());
  Client client(server.port());
  client.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\nGET /a HTTP/1.1\r\nHost: x\r\n\r\n");
  Response big = client.read();
  EXPECT_TRUE(big.chunked);
  EXPECT_EQ(big.field("Content-Length"), std::nullopt);
  EXPECT_EQ(big.body, std::string(5000, 'x'));
  EXPECT_EQ(client.read().body, "path=/a");
}

TEST(Connection, Http10LongBodyEndsWithTheConnection) {
  TestServer server(echoPath());
  Client client(server.port());
  client.send("GET /big HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  Response big = client.read();
  EXPECT_EQ(big.statusLine(), "HTTP/1.0 200 OK");
  EXPECT_EQ(big.field("Connection"), std::nullopt);
  EXPECT_EQ(big.field("Transfer-Encoding"), std::nullopt);
  EXPECT_EQ(big.body, std::string(5000, 'x'));
}

TEST(Connection, Http10KeepAliveWithKnownLength) {
  TestServer server(echoPath());
  Client client(server.port());
  client.send("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  Response first = client.read();
  EXPECT_EQ(first.field("Connection"), "keep-alive");
  client.send("GET /declared HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(client.read().body, "abc");
  client.send("GET /b HTTP/1.0\r\n\r\n");
  Response last = client.read();
  EXPECT_EQ(last.body, "path=/b");
  EXPECT_EQ(last.field("Connection"), std::nullopt);
  EXPECT_TRUE(client.closedByServer());
}

TEST(Connection, RequestedCloseIsConfirmedAndDone) {
  TestServer server(echoPath());
  Client client(server.port());
  client.send("GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  Response response = client.read();
  EXPECT_EQ(response.field("Connection"), "close");
  EXPECT_TRUE(client.closedByServer());
}

TEST(Connection, HeadSendsNoBodyButMeasuresIt) {
  TestServer server(echoPath());
  Client client(server.port());
  client.send("HEAD /a HTTP/1.1\r\nHost: x\r\n\r\nHEAD /big HTTP/1.1\r\nHost: x\r\n\r\n");
  Response small = client.read(true);
  EXPECT_EQ(small.field("Content-Length"), "7");
  Response big = client.read(true);
  EXPECT_EQ(big.field("Content-Length"), std::nullopt);
  EXPECT_EQ(big.field("Transfer-Encoding"), std::nullopt);
  client.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.read().body, "path=/a");
}

}  // namespace
}  // namespace http::testing
