// Running out of descriptors makes accepting back off and recover; serving does not end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/server_support.h"
#include "open_descriptors.h"

namespace {

std::string answerOn(int socket) {
  timeval wait{10, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string received;
  char buffer[512];
  while (received.find("served") == std::string::npos) {
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

class DescriptorLimit : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0); }
  void TearDown() override {
    setrlimit(RLIMIT_NOFILE, &saved_);
    for (int socket : sockets_) close(socket);
  }

  void limitTo(rlim_t open) {
    rlimit lowered = saved_;
    lowered.rlim_cur = open;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }

  // Made before the limit drops, so that only the server's accepts run short.
  void makeClients(int count) {
    for (int i = 0; i < count; ++i) sockets_.push_back(socket(AF_INET, SOCK_STREAM, 0));
  }

  void connectAndAsk(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int socket : sockets_) {
      ASSERT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(send(socket, request_.data(), request_.size(), 0),
                static_cast<ssize_t>(request_.size()));
    }
  }

  void expectEveryClientServed() {
    for (int socket : sockets_) {
      EXPECT_NE(answerOn(socket).find("\r\n\r\nserved"), std::string::npos);
    }
  }

  const std::string request_ = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";

  rlimit saved_{};
  std::vector<int> sockets_;
};

TEST_F(DescriptorLimit, AcceptBacksOffWhileExhaustedAndServesEveryoneAfterwards) {
  http::testing::TestServer server(
      [](http::Answer& answer, const http::Request&) { answer.body = "served"; });
  makeClients(8);
  testing::internal::CaptureStderr();
  limitTo(testsupport::openDescriptors() + 2);
  connectAndAsk(server.port());
  // Long enough for the loop to run short and back off more than once.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved_), 0);

  expectEveryClientServed();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("retrying in 5ms"), std::string::npos) << log;
  EXPECT_NE(log.find("retrying in 10ms"), std::string::npos) << log;

  http::testing::Client late(server.port());
  late.send(request_);
  EXPECT_EQ(late.read().body, "served");
}

// A pause that has grown starts again from the shortest once one connection gets through.
TEST_F(DescriptorLimit, AnAcceptBetweenFailuresSetsThePauseBack) {
  http::testing::TestServer server(
      [](http::Answer& answer, const http::Request&) { answer.body = "served"; });
  makeClients(12);
  testing::internal::CaptureStderr();
  const rlim_t tight = testsupport::openDescriptors();
  limitTo(tight);
  connectAndAsk(server.port());
  // The pauses of 5, 10, 20 and 40 ms are over by then; one more descriptor lets one accept
  // through, and the next accept fails again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  limitTo(tight + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved_), 0);

  expectEveryClientServed();
  const std::string log = testing::internal::GetCapturedStderr();
  const std::size_t grown = log.find("retrying in 40ms");
  ASSERT_NE(grown, std::string::npos) << log;
  EXPECT_NE(log.find("retrying in 5ms", grown), std::string::npos) << log;
}

}  // namespace
