// The socket of one accepted connection.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace http::net {

// Bound to its serving loop's executor, which is smaller to hold than a general one.
using Socket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

}  // namespace http::net
