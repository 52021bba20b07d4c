// A file changed right before a request is answered as it is then, through every cache the server
// may keep of it: changes that keep the size, and the time to the nanosecond, included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "http/load_scale.h"
#include "http/server_support.h"
#include "server/static_files.h"

namespace http::testing {
namespace {

namespace fs = std::filesystem;

// 784111777 seconds and some nanoseconds after the epoch; Windows keeps times in 100 ns.
constexpr std::int64_t baseNs = 784111777'123456700;
constexpr const char* baseDate = "Sun, 06 Nov 1994 08:49:37 GMT";

void setModified(const fs::path& path, std::int64_t ns) {
  const std::chrono::sys_time<std::chrono::nanoseconds> time{std::chrono::nanoseconds(ns)};
  fs::last_write_time(path, std::chrono::file_clock::from_sys(time));
}

void write(const fs::path& path, const std::string& content, std::int64_t modifiedNs) {
  std::ofstream(path, std::ios::binary) << content;
  setModified(path, modifiedNs);
}

// Writes over the bytes in place: the same file, the same size.
void overwrite(const fs::path& path, const std::string& content) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file << content;
}

struct Change {
  const char* name;
  void (*change)(const fs::path& path);
  const char* body;
  const char* lastModified;
};

const Change changes[] = {
    {"rewritten in place, same size and time",
     [](const fs::path& path) {
       overwrite(path, "ABCDEFGHIJ");
       setModified(path, baseNs);
     },
     "ABCDEFGHIJ", baseDate},
    {"replaced, same size and time",
     [](const fs::path& path) {
       write(path.string() + ".new", "zyxwvutsrq", baseNs);
       fs::rename(path.string() + ".new", path);
     },
     "zyxwvutsrq", baseDate},
    {"replaced, same size, time a little later in the same second",
     [](const fs::path& path) {
       write(path.string() + ".new", "9876543210", baseNs + 100);
       fs::rename(path.string() + ".new", path);
     },
     "9876543210", baseDate},
    {"rewritten longer", [](const fs::path& path) { write(path, "0123456789 and more", baseNs); },
     "0123456789 and more", baseDate},
    {"rewritten shorter", [](const fs::path& path) { write(path, "01234", baseNs); }, "01234",
     baseDate},
    {"only its time changed",
     [](const fs::path& path) { setModified(path, baseNs + 3'600'000'000'000); }, "0123456789",
     "Sun, 06 Nov 1994 09:49:37 GMT"},
};

TEST(FileFreshness, AFileChangedRightBeforeARequestIsAnsweredAsItIsThen) {
  const fs::path root =
      fs::temp_directory_path() / ("file-freshness-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  server::StaticFiles files(root.string());
  TestServer server([&](Answer& answer, const Request& request) { files.serve(answer, request); });
  Client client(server.port());
  int n = 0;
  for (const Change& c : changes) {
    const std::string name = "file" + std::to_string(n++) + ".bin";
    write(root / name, "0123456789", baseNs);
    const std::string request = "GET /" + name + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // Twice, so that whatever the server keeps of the file is in place.
    for (int i = 0; i < 2; ++i) {
      client.send(request);
      EXPECT_EQ(client.read().body, "0123456789") << c.name;
    }
    c.change(root / name);
    client.send(request);
    const Response answer = client.read();
    EXPECT_EQ(answer.body, c.body) << c.name;
    EXPECT_EQ(answer.field("Content-Length"), std::to_string(std::string(c.body).size())) << c.name;
    EXPECT_EQ(answer.field("Last-Modified"), c.lastModified) << c.name;
  }
  fs::remove(root / "file0.bin");
  client.send("GET /file0.bin HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.read().statusLine(), "HTTP/1.1 404 Not Found") << "removed";
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// Version `n` of the file: longer every fourth time, when it replaces the file; of one length
// when it is written in place over one of that length, so that a request racing the change still
// finds as many bytes as the size it read said.
std::string versionText(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "version %05d\n", n);
  return n % 4 == 0 ? std::string(text) + std::string(n % 300, '+') : std::string(text);
}

bool writtenInPlace(int n) { return n % 4 >= 2; }

// Puts a new file with `content` in place of the one at `path`. Windows refuses while a request
// has the file open, so that is tried again for a while, as a program that updates a folder
// being served there has to.
bool replace(const fs::path& path, const std::string& content) {
  const fs::path made = path.string() + ".new";
  write(made, content, baseNs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::error_code error;
    fs::rename(made, path, error);
    if (!error) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The body of one more answer on `client`'s connection; one that the server ended is replaced.
std::string fetch(std::unique_ptr<Client>& client, std::uint16_t port, const std::string& request) {
  try {
    client->send(request);
    return client->read().body;
  } catch (const std::exception& failure) {
    client = std::make_unique<Client>(port);
    return failure.what();
  }
}

// Connections that keep asking for one path, each from a thread of its own, while the load lives.
class Load {
 public:
  Load(std::uint16_t port, const std::string& request, int connections) {
    for (int i = 0; i < connections; ++i) {
      threads_.emplace_back([this, port, request] {
        auto client = std::make_unique<Client>(port);
        while (!done_) ask(client, port, request);
      });
    }
  }
  ~Load() { done_ = true; }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  // Holds the load back between its requests while it lives, as Windows replaces no file that a
  // request has open.
  class Pause {
   public:
    explicit Pause(Load& load) : load_(load) {
      load_.held_ = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (load_.asking_ > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    }
    ~Pause() { load_.held_ = false; }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    Load& load_;
  };

 private:
  void ask(std::unique_ptr<Client>& client, std::uint16_t port, const std::string& request) {
    if (held_) return std::this_thread::yield();
    ++asking_;
    if (!held_) fetch(client, port, request);
    --asking_;
  }

  std::atomic<bool> done_{false};
  std::atomic<bool> held_{false};
  std::atomic<int> asking_{0};
  std::vector<std::jthread> threads_;  // last, so that they are joined before the rest goes
};

// While other connections keep asking for the file, so that the serving loops read several
// requests in a round before they answer them, the file is changed again and again, rewritten in
// place and replaced by a renamed one in turn. Every request sent once a change is complete is
// answered with the file as it is after it.
TEST(FileFreshness, UnderLoadEveryAnswerAfterAChangeHasTheNewBytes) {
  const fs::path root =
      fs::temp_directory_path() / ("file-freshness-load-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  const fs::path path = root / "hot.bin";
  write(path, versionText(0), baseNs);
  server::StaticFiles files(root.string());
  TestServer server([&](Answer& answer, const Request& request) { files.serve(answer, request); });
  const std::string request = "GET /hot.bin HTTP/1.1\r\nHost: x\r\n\r\n";

  Load load(server.port(), request, 12);
  std::vector<std::unique_ptr<Client>> checkers;
  for (int i = 0; i < 4; ++i) checkers.push_back(std::make_unique<Client>(server.port()));
  const int rounds = testsupport::loadScale().connections >= 1000 ? 400 : 40;
  int stale = 0;
  for (int n = 1; n <= rounds; ++n) {
    if (writtenInPlace(n)) {
      overwrite(path, versionText(n));
    } else {
      const Load::Pause pause(load);
      ASSERT_TRUE(replace(path, versionText(n))) << n;
    }
    for (std::unique_ptr<Client>& checker : checkers) {
      if (fetch(checker, server.port(), request) != versionText(n)) ++stale;
    }
  }
  EXPECT_EQ(stale, 0) << "of " << rounds * 4 << " answers";
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace http::testing
