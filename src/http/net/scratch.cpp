#include "http/net/scratch.h"

#include <memory>

namespace http::net {

char* scratch() {
  thread_local std::unique_ptr<char[]> buffer(new char[scratchSize]);
  return buffer.get();
}

}  // namespace http::net
