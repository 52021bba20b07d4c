// Answers that a worker makes while the serving loops go on, and shared bytes sent as any others.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "http/server_support.h"
#include "platform/latch.h"

namespace http::testing {
namespace {

// More connections than there are serving loops, so that every loop serves one.
constexpr int everyLoop = 8;

TEST(MadeElsewhere, EveryLoopServesOthersWhileAnAnswerIsMadeAndItsConnectionWaitsInOrder) {
  auto started = std::make_shared<platform::Latch>(1);
  auto release = std::make_shared<platform::Latch>(1);
  TestServer server([=](Answer& answer, const Request& request) {
    if (request.path != "/slow") {
      answer.body = "quick " + request.path;
      return;
    }
    answer.fields.set("X-Set", "before");
    answer.makeElsewhere = [=](Answer& later) {
      started->count_down();
      release->wait();
      later.body = "made elsewhere";
    };
  });
  Client slow(server.port());
  slow.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\nGET /after HTTP/1.1\r\nHost: x\r\n\r\n");
  started->wait();
  for (int i = 0; i < everyLoop; ++i) {
    Client quick(server.port());
    quick.send("GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(quick.read().body, "quick /" + std::to_string(i));
  }
  EXPECT_TRUE(slow.staysOpenIdle(std::chrono::milliseconds(50)));
  release->count_down();
  const Response made = slow.read();
  EXPECT_EQ(made.field("X-Set"), "before");
  EXPECT_EQ(made.body, "made elsewhere");
  EXPECT_EQ(slow.read().body, "quick /after");
}

TEST(MadeElsewhere, AFailureEndsOnlyItsConnection) {
  TestServer server([](Answer& answer, const Request& request) {
    answer.body = "fine";
    if (request.path == "/fails") {
      answer.makeElsewhere = [](Answer&) { throw std::runtime_error("no answer"); };
    }
  });
  Client failing(server.port());
  failing.send("GET /fails HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(failing.readUntilClose(), "");
  Client other(server.port());
  other.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(other.read().body, "fine");
}

// The worker holds the waiting connection: the server must end with it, cut short.
TEST(MadeElsewhere, AServerClosedWhileAnAnswerIsMadeEnds) {
  auto started = std::make_shared<platform::Latch>(1);
  auto release = std::make_shared<platform::Latch>(1);
  auto server = std::make_unique<TestServer>([=](Answer& answer, const Request&) {
    answer.makeElsewhere = [=](Answer& later) {
      started->count_down();
      release->wait();
      later.body = "too late";
    };
  });
  Client client(server->port());
  client.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\nGET / HTTP/1.1\r\n\r\n");
  started->wait();
  EXPECT_EQ(server->stop().error().kind, platform::ErrorKind::closed);
  release->count_down();
  server.reset();
  EXPECT_EQ(client.readUntilClose(), "");
}

std::string withoutDate(std::string answer) {
  const std::size_t date = answer.find("\r\nDate: ");
  if (date != std::string::npos) answer.erase(date, answer.find("\r\n", date + 2) - date);
  return answer;
}

// Bytes that answers share leave exactly as the same bytes held by one answer would.
TEST(MadeElsewhere, SharedBytesAreSentAsOwnedBytesWould) {
  TestServer server([](Answer& answer, const Request& request) {
    const std::size_t size = std::stoul(std::string(request.rawQuery));
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; i += 997) bytes[i] = static_cast<char>('a' + i % 26);
    if (request.path == "/shared") {
      answer.body = Body(SharedBytes{std::make_shared<const std::string>(std::move(bytes))});
    } else {
      answer.body = std::move(bytes);
    }
  });
  for (const char* size : {"0", "100", "3000", "65536", "65537", "300000"}) {
    for (const char* request :
         {"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "GET %s HTTP/1.0\r\n\r\n",
          "HEAD %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"}) {
      std::vector<std::string> answers;
      for (const char* path : {"/shared", "/owned"}) {
        const std::string target = std::string(path) + "?" + size;
        std::string text = request;
        text.replace(text.find("%s"), 2, target);
        Client client(server.port());
        client.send(text);
        answers.push_back(withoutDate(client.readUntilClose()));
      }
      EXPECT_EQ(answers[0], answers[1]) << size << " " << request;
      EXPECT_NE(answers[0].find("200 OK"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace http::testing
