// A file changed right before a request is answered as it is then, through every cache the server
// may keep of it: changes that keep the size, and the time to the nanosecond, included.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

}  // namespace
}  // namespace http::testing
