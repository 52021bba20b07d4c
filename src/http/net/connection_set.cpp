#include "http/net/connection_set.h"

#include <asio/post.hpp>
#include <memory>
#include <vector>

#include "platform/latch.h"

namespace http::net {

void ConnectionSet::adopt(Socket socket, ServingTurn& turn, const std::atomic<bool>& closing) {
  auto connection = std::make_shared<Connection>(std::move(socket), *this, turn);
  {
    std::lock_guard lock(mutex_);
    if (closing) return;  // the socket closes with the connection
    connection->next_ = first_;
    if (first_) first_->previous_ = connection.get();
    first_ = connection.get();
    connection->listed_ = true;
  }
  connection->start();
}

void ConnectionSet::remove(Connection& connection) {
  std::lock_guard lock(mutex_);
  if (!connection.listed_) return;
  (connection.previous_ ? connection.previous_->next_ : first_) = connection.next_;
  if (connection.next_) connection.next_->previous_ = connection.previous_;
  connection.previous_ = connection.next_ = nullptr;
  connection.listed_ = false;
}

void ConnectionSet::closeAll(bool wait) {
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex_);
    for (Connection* at = first_; at; at = at->next_) {
      // One that is being destroyed has no work left to cut short.
      if (auto held = at->weak_from_this().lock()) open.push_back(std::move(held));
    }
  }
  // Lets the closing thread wait for the close posted to each connection's thread.
  auto latch = std::make_shared<platform::Latch>(std::ssize(open));
  for (auto& connection : open) {
    asio::post(connection->executor(), [latch, connection] {
      connection->close();
      latch->count_down();
    });
  }
  if (wait) latch->wait();
}

}  // namespace http::net
