#include "http/net/buffers.h"

#include <memory>
#include <utility>

namespace http::net {
namespace {

constexpr std::size_t spareBuffers = 8;
constexpr std::size_t largestSpare = 65536;

struct Spares {
  std::string buffers[spareBuffers];
  std::size_t count = 0;
};

Spares& threadSpares() {
  thread_local Spares spares;
  return spares;
}

}  // namespace

char* scratch() {
  thread_local std::unique_ptr<char[]> buffer(new char[scratchSize]);
  return buffer.get();
}

std::string takeBuffer() {
  Spares& spares = threadSpares();
  if (spares.count == 0) return {};
  return std::move(spares.buffers[--spares.count]);
}

void giveBuffer(std::string&& buffer) {
  // A string's own inline room is no room to keep.
  if (buffer.capacity() <= std::string().capacity() || buffer.capacity() > largestSpare) return;
  Spares& spares = threadSpares();
  if (spares.count == spareBuffers) return;
  buffer.clear();
  spares.buffers[spares.count++] = std::move(buffer);
}

}  // namespace http::net
