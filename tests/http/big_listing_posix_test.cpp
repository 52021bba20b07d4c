// Many clients that ask for a big folder's listing and then stop reading: the page is held once
// between them, not once (or twice) by each.
#include <fcntl.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "http/server_support.h"
#include "server/static_files.h"

namespace http::testing {
namespace {

namespace fs = std::filesystem;

// A client that asks and reads the first bytes of the answer, with a small receive buffer, so that
// the rest stays with the server.
class StalledReader {
 public:
  explicit StalledReader(std::uint16_t port) {
    socket_.open(asio::ip::tcp::v4());
    socket_.set_option(asio::socket_base::receive_buffer_size(4096));
    const timeval wait{10, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  }
  // True once the answer has begun.
  bool ask(std::string_view request) {
    asio::write(socket_, asio::buffer(request));
    char start[16];
    asio::error_code error;
    return socket_.read_some(asio::buffer(start), error) > 0 && !error;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
};

std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

class BigListing : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("big-listing-" + std::to_string(std::random_device()()));
    fs::create_directories(root_ / "big");
    // Long names make a page of some 4 MB from a folder that is quick to fill.
    const std::string stem(180, 'n');
    for (int i = 0; i < entries; ++i) {
      const std::string path = (root_ / "big" / (stem + std::to_string(i))).string();
      const int file = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0) << path;
      ::close(file);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static constexpr int entries = 10'000;
  static constexpr int readers = 32;
  fs::path root_;
  std::int64_t pageSize_ = 0;
};

TEST_F(BigListing, StalledReadersShareOnePage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer keeps freed memory resident in its quarantine";
#endif
  server::StaticFiles files(root_.string());
  TestServer server([&](Answer& answer, const Request& request) { files.serve(answer, request); });
  {
    // The first answer, read whole, gives the page's size and leaves what making it costs behind.
    Client first(server.port());
    first.send("GET /big/ HTTP/1.1\r\nHost: x\r\n\r\n");
    const Response page = first.read();
    ASSERT_EQ(page.statusLine(), "HTTP/1.1 200 OK");
    pageSize_ = static_cast<std::int64_t>(page.body.size());
  }
  ASSERT_GT(pageSize_, 3'000'000);
  const std::int64_t before = residentBytes();
  std::vector<std::unique_ptr<StalledReader>> stalled;
  for (int i = 0; i < readers; ++i) {
    stalled.push_back(std::make_unique<StalledReader>(server.port()));
    ASSERT_TRUE(stalled.back()->ask("GET /big/ HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  const std::int64_t added = residentBytes() - before;
  EXPECT_LT(added, 8 * pageSize_) << readers << " stalled readers of a page of " << pageSize_
                                  << " bytes added " << added << " bytes";
}

}  // namespace
}  // namespace http::testing
