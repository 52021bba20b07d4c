#include "http/net/file_sending.h"

namespace http::net {

// TransmitFile waits for the whole transfer on a socket without overlapped I/O, which would hold
// the serving loop; the connection copies instead.
bool canSendFromFile() { return false; }

std::size_t sendFromFile(std::intptr_t, const platform::File&, std::int64_t, std::size_t,
                         std::error_code& error) {
  error = std::make_error_code(std::errc::operation_not_supported);
  return 0;
}

}  // namespace http::net
