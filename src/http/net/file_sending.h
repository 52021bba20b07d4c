// Sending a file's bytes to a connected socket without copying them through the program, where the
// system has a call for it (sendfile on Linux); elsewhere the connection reads and sends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

#include "platform/files.h"

namespace http::net {

// True where sendFromFile works.
bool canSendFromFile();

// Sends up to `size` bytes of `file` from `offset` to the non-blocking socket: the count sent, 0
// at the file's end. `error` is would_block when the socket is full.
std::size_t sendFromFile(std::intptr_t socket, const platform::File& file, std::int64_t offset,
                         std::size_t size, std::error_code& error);

}  // namespace http::net
