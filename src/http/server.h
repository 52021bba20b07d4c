// The HTTP/1.1 server facility: accepts on a listener and serves every connection with one handler.
#pragma once

#include <memory>

#include "http/message.h"
#include "platform/result.h"
#include "platform/socket.h"

namespace http {

class Server {
 public:
  explicit Server(Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes the listener over and serves until close() or an accept failure that is not temporary.
  // Blocks the calling thread; connections are served on the server's own threads. After close()
  // the error is of ErrorKind::closed; every other error is a real failure.
  platform::Result<void> serve(platform::Listener listener);

  // Immediate: marks shutting down, closes the listener, waits for the accept loop to leave, then
  // closes every connection at once. Safe from any thread, also before serve() and after it ended.
  // From a handler it returns before the connections are closed, which happens on their threads.
  platform::Result<void> close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace http
