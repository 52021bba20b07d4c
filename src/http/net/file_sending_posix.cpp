#include <sys/sendfile.h>

#include <asio/error.hpp>
#include <cerrno>

#include "http/net/file_sending.h"

namespace http::net {

bool canSendFromFile() { return true; }

std::size_t sendFromFile(std::intptr_t socket, const platform::File& file, std::int64_t offset,
                         std::size_t size, std::error_code& error) {
  off_t at = offset;
  ssize_t sent;
  do {
    sent = sendfile(static_cast<int>(socket), file.nativeHandle(), &at, size);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    // In Asio's own category, so that it compares equal to Asio's errors.
    error = errno == EAGAIN || errno == EWOULDBLOCK
                ? asio::error::would_block
                : asio::error_code(errno, asio::error::get_system_category());
    return 0;
  }
  error.clear();
  return static_cast<std::size_t>(sent);
}

}  // namespace http::net
