// The ceiling of the comparison: answers every request head with a fixed answer read at start, with
// one recv and one send per request while the socket keeps up, so no server can do less work per
// request on this machine. Linux only; not part of the product.
//
// ceiling PORT THREADS PATH=ANSWER_FILE...: each ANSWER_FILE holds a whole answer, head and body,
// sent for a request line naming PATH. Each thread has its own epoll set; the first thread also
// accepts, and hands the connections to the threads in turn.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string, std::less<>> answers;

struct Peer {
  int fd;
  std::string in;                    // a head not complete yet
  const std::string* out = nullptr;  // the answer being sent, when the socket was full
  std::size_t sent = 0;
  std::size_t queued = 0;  // further whole answers asked for by pipelined heads
  bool waitingToWrite = false;
};

std::vector<int> epolls;

const std::string* answerFor(std::string_view head) {
  std::size_t start = head.find(' ');
  std::size_t end = head.find(' ', start + 1);
  if (start == std::string_view::npos || end == std::string_view::npos) return nullptr;
  auto found = answers.find(head.substr(start + 1, end - start - 1));
  return found == answers.end() ? nullptr : &found->second;
}

// Sends what is owed; false when the peer is gone.
bool flush(Peer& peer, int epoll) {
  while (peer.out) {
    ssize_t n =
        send(peer.fd, peer.out->data() + peer.sent, peer.out->size() - peer.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno != EAGAIN) return false;
      if (!peer.waitingToWrite) {
        epoll_event event{EPOLLIN | EPOLLOUT, {.ptr = &peer}};
        epoll_ctl(epoll, EPOLL_CTL_MOD, peer.fd, &event);
        peer.waitingToWrite = true;
      }
      return true;
    }
    peer.sent += static_cast<std::size_t>(n);
    if (peer.sent < peer.out->size()) continue;
    peer.sent = 0;
    if (peer.queued > 0) {
      --peer.queued;
    } else {
      peer.out = nullptr;
    }
  }
  if (peer.waitingToWrite) {
    epoll_event event{EPOLLIN, {.ptr = &peer}};
    epoll_ctl(epoll, EPOLL_CTL_MOD, peer.fd, &event);
    peer.waitingToWrite = false;
  }
  return true;
}

// Reads once and answers every complete head; false when the peer is gone.
bool serve(Peer& peer, int epoll) {
  char buffer[16384];
  ssize_t n = recv(peer.fd, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN)) return false;
  if (n < 0) return true;
  std::string_view input(buffer, static_cast<std::size_t>(n));
  if (!peer.in.empty()) {
    peer.in.append(input);
    input = peer.in;
  }
  std::size_t consumed = 0;
  for (;;) {
    std::size_t end = input.find("\r\n\r\n", consumed);
    if (end == std::string_view::npos) break;
    const std::string* answer = answerFor(input.substr(consumed, end - consumed));
    if (!answer) return false;
    if (peer.out) {
      ++peer.queued;
    } else {
      peer.out = answer;
    }
    consumed = end + 4;
  }
  peer.in = std::string(input.substr(consumed));
  return flush(peer, epoll);
}

void run(int listener, int epoll) {
  if (listener >= 0) {
    epoll_event listening{EPOLLIN, {.ptr = nullptr}};
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &listening);
  }
  std::size_t next = 0;
  epoll_event events[256];
  for (;;) {
    int count = epoll_wait(epoll, events, 256, -1);
    for (int i = 0; i < count; ++i) {
      auto* peer = static_cast<Peer*>(events[i].data.ptr);
      if (!peer) {
        int fd;
        while ((fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
          int on = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          epoll_event event{EPOLLIN, {.ptr = new Peer{fd, {}}}};
          epoll_ctl(epolls[next++ % epolls.size()], EPOLL_CTL_ADD, fd, &event);
        }
        continue;
      }
      bool open = (events[i].events & EPOLLOUT) ? flush(*peer, epoll) : true;
      if (open && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) open = serve(*peer, epoll);
      if (!open) {
        close(peer->fd);
        delete peer;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ceiling PORT THREADS PATH=ANSWER_FILE...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    std::string pair = argv[i];
    std::size_t equals = pair.find('=');
    std::ifstream file(pair.substr(equals + 1), std::ios::binary);
    answers[pair.substr(0, equals)] =
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, SOMAXCONN) != 0) {
    std::perror("ceiling: listen");
    return 1;
  }
  for (int i = 0; i < std::atoi(argv[2]); ++i) epolls.push_back(epoll_create1(0));
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < epolls.size(); ++i) threads.emplace_back(run, -1, epolls[i]);
  run(listener, epolls[0]);
}
