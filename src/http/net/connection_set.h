// The open connections of one server, so that closing the server reaches every one of them. The
// links live in the connections themselves, so that the set costs an idle connection two pointers
// and no allocation of its own.
#pragma once

#include <atomic>
#include <mutex>

#include "http/message.h"
#include "http/net/connection.h"
#include "http/net/worker.h"

namespace http::net {

class ConnectionSet {
 public:
  // Answers that their handler leaves to be made elsewhere are made on `worker`.
  ConnectionSet(const Handler& handler, Worker& worker) : handler_(handler), worker_(worker) {}
  ConnectionSet(const ConnectionSet&) = delete;
  ConnectionSet& operator=(const ConnectionSet&) = delete;

  // Starts serving `socket` in the turns of its loop unless `closing` is set. It is read under the
  // set's lock, so a close that sets it and then calls closeAll() reaches every connection that it
  // let in.
  void adopt(Socket socket, ServingTurn& turn, const std::atomic<bool>& closing);
  // Closes every open connection on its own executor; with `wait`, returns once all are closed.
  void closeAll(bool wait);

 private:
  friend class Connection;
  const Handler& handler() const { return handler_; }
  Worker& worker() { return worker_; }
  // Called by a connection as it ends; again later does nothing.
  void remove(Connection& connection);

  const Handler& handler_;
  Worker& worker_;
  std::mutex mutex_;
  Connection* first_ = nullptr;
};

}  // namespace http::net
