#include "http/net/accept_errors.h"

#include <asio/error.hpp>

#include "platform/system_error.h"

namespace http::net {

bool isTemporaryAcceptError(const std::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
         error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == asio::error::no_memory || error == asio::error::interrupted ||
         error == asio::error::would_block || error == asio::error::try_again ||
         error == std::errc::too_many_files_open_in_system || error == std::errc::protocol_error;
}

std::string socketErrorText(const std::error_code& error) {
  if (error.category() == asio::error::get_system_category()) {
    return platform::systemErrorText(error.value());
  }
  return error.message();
}

}  // namespace http::net
