#include <sys/sendfile.h>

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
    error = std::error_code(errno == EWOULDBLOCK ? EAGAIN : errno, std::system_category());
    return 0;
  }
  error.clear();
  return static_cast<std::size_t>(sent);
}

}  // namespace http::net
