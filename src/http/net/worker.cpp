#include "http/net/worker.h"

namespace http::net {

asio::thread_pool& Worker::pool() {
  std::call_once(started_, [this] { pool_.emplace(1); });
  return *pool_;
}

}  // namespace http::net
