// Answers streamed from a file, segment by segment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/server_support.h"
#include "platform/files.h"

namespace http::testing {
namespace {

// Bytes, then a region of the file.
struct Piece {
  std::string bytes;
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

class FileBody : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("http_file_body_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path_, std::ios::binary) << content_;
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // Serves bytes and regions of the file in turn, with the declared length ("" for none).
  Handler serving(std::vector<Piece> pieces, std::string declared) {
    return [this, pieces, declared](Answer& answer, const Request&) {
      auto opened = platform::File::open(path_.string());
      if (!opened) throw std::runtime_error(opened.error().text);
      auto file = std::make_shared<const platform::File>(std::move(*opened));
      for (const Piece& piece : pieces) {
        answer.body.append(piece.bytes);
        answer.body.append(FileRegion{file, piece.offset, piece.length});
      }
      if (!declared.empty()) answer.fields.set("Content-Length", declared);
      answer.fields.set("Content-Type", "application/octet-stream");
    };
  }

  std::filesystem::path path_;
  std::string content_ = std::string(300000, '\0');
};

TEST_F(FileBody, WholeFileStreamsInChunksAndTheConnectionStays) {
  TestServer server(serving({{"", 0, 300000}}, "300000"));
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  Response response = client.read();
  EXPECT_EQ(response.field("Content-Length"), "300000");
  EXPECT_EQ(response.body, content_);
  client.send("HEAD / HTTP/1.1\r\nHost: a\r\n\r\n");
  Response head = client.read(true);
  EXPECT_EQ(head.field("Content-Length"), "300000");
  EXPECT_TRUE(client.staysOpenIdle(std::chrono::milliseconds(100)));
}

// Far more than the socket takes at once, in regions of 1 MiB (each one sent straight from the
// file where the system can), and not read for a while: the answer waits for room and goes on
// where it stopped.
TEST_F(FileBody, AFileLargerThanTheSocketTakesIsSentWhole) {
  content_.clear();
  for (int i = 0; content_.size() < 24 << 20; ++i) content_ += std::to_string(i) + ",";
  content_.resize(24 << 20);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << content_;
  std::vector<Piece> pieces;
  for (std::int64_t at = 0; at < 24 << 20; at += 1 << 20) pieces.push_back({"", at, 1 << 20});
  TestServer server(serving(pieces, std::to_string(content_.size())));
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Response response = client.read();
  EXPECT_EQ(response.body.size(), content_.size());
  EXPECT_TRUE(response.body == content_);
  EXPECT_TRUE(client.staysOpenIdle(std::chrono::milliseconds(100)));
}

// Every way a piece goes out (copied behind the head, sent from memory where it lies, from the
// file, through the scratch buffer), declared or chunked, with a reader that lets the socket fill
// first, so that each of them stops and goes on where it stopped.
TEST_F(FileBody, EveryKindOfPieceGoesOnWhereAFullSocketStoppedIt) {
  content_.resize(16 << 20);
  for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('a' + i % 23);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << content_;
  const std::string big(8 << 20, 'm');
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::string expected;
  };
  const Case cases[] = {
      {"bytes sent where they lie", {{big, 0, 0}, {big, 0, 0}}, big + big},
      {"a region from the file",
       {{"<", 5, 900000}, {">", 0, 0}},
       std::string("<").append(content_, 5, 900000).append(">")},
      {"a region through the scratch buffer", {{"", 3, (16 << 20) - 3}}, content_.substr(3)},
      {"all of them in turn",
       {{"a", 1, 10}, {big, 100, 12000000}, {"z", 0, 3000}},
       std::string("a")
           .append(content_, 1, 10)
           .append(big)
           .append(content_, 100, 12000000)
           .append("z")
           .append(content_, 0, 3000)},
  };
  for (const Case& c : cases) {
    for (const bool declared : {true, false}) {
      TestServer server(serving(c.pieces, declared ? std::to_string(c.expected.size()) : ""));
      Client client(server.port());
      client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Response response = client.read();
      EXPECT_EQ(response.chunked, !declared) << c.name;
      EXPECT_EQ(response.body.size(), c.expected.size()) << c.name << " declared " << declared;
      EXPECT_TRUE(response.body == c.expected) << c.name << " declared " << declared;
      client.send("HEAD / HTTP/1.1\r\nHost: a\r\n\r\n");
      EXPECT_EQ(client.read(true).statusLine(), "HTTP/1.1 200 OK") << c.name;
    }
  }
}

TEST_F(FileBody, ADeclaredLengthShorterThanTheBodyIsAllThatGoes) {
  TestServer server(serving({{"0123456789", 0, 250000}}, "100005"));
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n");
  const std::string expected = std::string("0123456789").append(content_, 0, 99995);
  EXPECT_EQ(client.read().body, expected);
  EXPECT_EQ(client.read().body, expected) << "the next answer starts where the length ends";
}

TEST_F(FileBody, BytesBetweenFileRegions) {
  std::vector<Piece> pieces = {
      {"--b\r\n\r\n", 10, 5}, {"\r\n--b\r\n\r\n", 299990, 10}, {"\r\n--b--\r\n", 0, 0}};
  std::string expected = "--b\r\n\r\n" + content_.substr(10, 5) + "\r\n--b\r\n\r\n" +
                         content_.substr(299990, 10) + "\r\n--b--\r\n";
  TestServer server(serving(pieces, std::to_string(expected.size())));
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(client.read().body, expected);
}

TEST_F(FileBody, UndeclaredLengthIsChunked) {
  TestServer server(serving({{"x", 0, 3000}}, ""));
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  Response response = client.read();
  EXPECT_TRUE(response.chunked);
  EXPECT_EQ(response.body, std::string("x").append(content_, 0, 3000));
}

TEST_F(FileBody, FileShorterThanDeclaredIsCutAndTheConnectionCloses) {
  TestServer server(serving({{"", 299000, 5000}}, "5000"));
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  std::string all = client.readUntilClose();
  std::size_t bodyStart = all.find("\r\n\r\n") + 4;
  EXPECT_NE(all.find("Content-Length: 5000\r\n"), std::string::npos);
  EXPECT_EQ(all.substr(bodyStart), content_.substr(299000));
}

}  // namespace
}  // namespace http::testing
