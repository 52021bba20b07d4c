// What each system call on a small file's path costs on this machine, beside one that does no
// work: the stat that checks a kept file's path, the read of its bytes, the re-arm of a readiness
// wait, and the checks that could stand in for the stat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A 1 KiB file three folders below the temporary folder, as a served file sits below its root.
class SmallFile {
 public:
  SmallFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gmc-calls-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ / "www" / "assets");
    path_ = (root_ / "www" / "assets" / "1k.bin").string();
    std::ofstream(path_, std::ios::binary) << std::string(1024, 'x');
  }
  ~SmallFile() { std::filesystem::remove_all(root_); }
  SmallFile(const SmallFile&) = delete;
  SmallFile& operator=(const SmallFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::filesystem::path root_;
  std::string path_;
};

// Both ends of a loopback TCP connection, non-blocking, with nothing to read.
class QuietConnection {
 public:
  QuietConnection() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener, generic, length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, generic, &length) != 0) {
      std::abort();
    }
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(client_, generic, length) != 0) std::abort();
    server_ = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    close(listener);
    if (server_ < 0) std::abort();
  }
  ~QuietConnection() {
    close(client_);
    close(server_);
  }
  QuietConnection(const QuietConnection&) = delete;
  QuietConnection& operator=(const QuietConnection&) = delete;

  int server() const { return server_; }

 private:
  int client_;
  int server_;
};

void emptyCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(getppid());
}
BENCHMARK(emptyCall);

void statOfPath(benchmark::State& state) {
  const SmallFile file;
  struct stat status;
  for (auto _ : state) benchmark::DoNotOptimize(stat(file.path().c_str(), &status));
}
BENCHMARK(statOfPath);

void statOfOpenFile(benchmark::State& state) {
  const SmallFile file;
  const int descriptor = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  for (auto _ : state) benchmark::DoNotOptimize(fstat(descriptor, &status));
  close(descriptor);
}
BENCHMARK(statOfOpenFile);

void readSmallFile(benchmark::State& state) {
  const SmallFile file;
  const int descriptor = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  std::array<char, 1024> bytes;
  for (auto _ : state) benchmark::DoNotOptimize(pread(descriptor, bytes.data(), bytes.size(), 0));
  close(descriptor);
}
BENCHMARK(readSmallFile);

void readEmptyChangeQueue(benchmark::State& state) {
  const SmallFile file;
  const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(queue, file.path().c_str(), IN_MODIFY | IN_ATTRIB);
  alignas(inotify_event) std::array<char, 4096> events;
  for (auto _ : state) benchmark::DoNotOptimize(read(queue, events.data(), events.size()));
  close(queue);
}
BENCHMARK(readEmptyChangeQueue);

void receiveNothing(benchmark::State& state) {
  const QuietConnection connection;
  std::array<char, 4096> bytes;
  for (auto _ : state) {
    benchmark::DoNotOptimize(recv(connection.server(), bytes.data(), bytes.size(), 0));
  }
}
BENCHMARK(receiveNothing);

void rearmReadinessWait(benchmark::State& state) {
  const QuietConnection connection;
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  epoll_ctl(poller, EPOLL_CTL_ADD, connection.server(), &event);
  for (auto _ : state) {
    benchmark::DoNotOptimize(epoll_ctl(poller, EPOLL_CTL_MOD, connection.server(), &event));
  }
  close(poller);
}
BENCHMARK(rearmReadinessWait);

}  // namespace
