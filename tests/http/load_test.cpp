// Many connections at once through the whole serving stack: every answer byte-correct, no errors,
// and no descriptor left behind once the server is closed.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "http/router.h"
#include "http/server_support.h"
#include "load_scale.h"
#include "open_descriptors.h"
#include "server/static_files.h"
#include "server/web_handler.h"
#include "unit/platform_test_support.h"

namespace {

using asio::awaitable;
using asio::use_awaitable;

const int connections = testsupport::loadScale().connections;
const int requestsPerConnection = testsupport::loadScale().requestsPerConnection;
constexpr int pipelineDepth = 10;
const std::vector<std::string> paths = {"/gmc.html", "/style.css", "/list/", "/list/b.txt"};

// The answer with its Date value blanked, which is the only part allowed to differ.
std::string withoutDate(std::string answer) {
  const std::size_t at = answer.find("\r\nDate: ");
  if (at != std::string::npos) answer.erase(at + 8, answer.find("\r\n", at + 2) - at - 8);
  return answer;
}

awaitable<std::string> readAnswer(asio::ip::tcp::socket& socket, std::string& buffer) {
  const std::size_t headEnd = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer),
                                                              "\r\n\r\n", use_awaitable);
  const std::string_view head(buffer.data(), headEnd);
  const std::size_t field = head.find("Content-Length: ");
  if (field == std::string_view::npos) throw std::runtime_error("answer without a length");
  const std::size_t size = headEnd + std::stoul(std::string(head.substr(field + 16)));
  if (buffer.size() < size) {
    co_await asio::async_read(socket, asio::dynamic_buffer(buffer),
                              asio::transfer_exactly(size - buffer.size()), use_awaitable);
  }
  std::string answer = buffer.substr(0, size);
  buffer.erase(0, size);
  co_return answer;
}

struct Tally {
  std::atomic<int> correct{0};
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
};

// Half the connections send one request at a time, the other half batches of ten at once.
awaitable<void> client(asio::ip::tcp::endpoint server, int number,
                       const std::map<std::string, std::string>& expected, Tally& tally) {
  try {
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect(server, use_awaitable);
    const int depth = number % 2 == 0 ? 1 : pipelineDepth;
    std::string buffer;
    for (int sent = 0; sent < requestsPerConnection; sent += depth) {
      std::string batch;
      std::vector<const std::string*> wanted;
      for (int i = 0; i < depth; ++i) {
        const std::string& path = paths[(number + sent + i) % paths.size()];
        batch += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        wanted.push_back(&expected.at(path));
      }
      co_await asio::async_write(socket, asio::buffer(batch), use_awaitable);
      for (const std::string* answer : wanted) {
        const bool same = withoutDate(co_await readAnswer(socket, buffer)) == *answer;
        (same ? tally.correct : tally.wrong)++;
      }
    }
  } catch (const std::exception&) {
    tally.failed++;
  }
}

class Load : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::raiseDescriptorLimit();
    folder_.write("gmc.html", "<!doctype html><title>gmc</title>\n");
    folder_.write("style.css", std::string(3000, 'c'));
    for (const char* name : {"a.txt", "b.txt", "C.txt", "dir/x"})
      folder_.write(std::string("list/") + name, name);
  }

  testsupport::TemporaryFolder folder_;
};

TEST_F(Load, ManyConnectionsOfAHundredRequestsEachAllAnsweredExactly) {
  // What the process keeps for its whole life, made on first use (the kept files' watcher), is
  // open before the count: one file answer first, as any earlier test in the process would give.
  {
    server::StaticFiles files(folder_.path());
    server::WebHandler handler(files);
    http::testing::TestServer first(
        [&](http::Answer& a, const http::Request& r) { handler.serve(a, r); });
    http::testing::Client probe(first.port());
    probe.send("GET /gmc.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(probe.read().statusLine(), "HTTP/1.1 200 OK");
  }
  const std::size_t descriptorsBefore = testsupport::openDescriptors();
  {
    server::StaticFiles files(folder_.path());
    server::WebHandler handler(files);
    http::Router router;
    router.handle("/", [&](http::Answer& a, const http::Request& r) { handler.serve(a, r); });
    http::testing::TestServer server(
        [&](http::Answer& a, const http::Request& r) { router.serve(a, r); });

    std::map<std::string, std::string> expected;
    for (const std::string& path : paths) {
      http::testing::Client probe(server.port());
      probe.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      const http::testing::Response reference = probe.read();
      ASSERT_EQ(reference.statusLine(), "HTTP/1.1 200 OK") << path;
      ASSERT_TRUE(reference.field("Content-Length")) << path;
      expected[path] = withoutDate(reference.head + "\r\n" + reference.body);
    }
    EXPECT_NE(expected["/list/"].find("<a href=\"dir/\">dir/</a>"), std::string::npos);

    Tally tally;
    asio::io_context io;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), server.port());
    for (int i = 0; i < connections; ++i) {
      asio::co_spawn(io, client(endpoint, i, expected, tally), asio::detached);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(tally.failed, 0);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.correct, connections * requestsPerConnection);
    EXPECT_EQ(server.stop().error().kind, platform::ErrorKind::closed);
  }
  if (testsupport::canCountDescriptors()) {
    EXPECT_LE(testsupport::openDescriptors(), descriptorsBefore);
  }
}

}  // namespace
