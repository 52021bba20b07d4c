// Chunked request bodies: feeding the bytes in arbitrary pieces ends in the same state, with the
// same payload count and the same number of bytes consumed, as feeding them at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/body_decoder.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = bytes[0] % 32 + 1;
  std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const http::BodyFraming chunked{http::BodyKind::chunked, 0};

  http::BodyDecoder whole(chunked);
  std::size_t usedWhole = whole.feed(data);
  require(usedWhole <= data.size());
  require(whole.done() || whole.failed() || usedWhole == data.size());
  require(whole.payloadSeen() <= static_cast<std::int64_t>(usedWhole));

  http::BodyDecoder pieces(chunked);
  std::size_t usedPieces = 0;
  for (std::size_t at = 0; at < data.size(); at += step) {
    usedPieces += pieces.feed(data.substr(at, step));
    if (pieces.done() || pieces.failed()) break;
  }
  require(whole.done() == pieces.done());
  require(whole.failed() == pieces.failed());
  require(whole.payloadSeen() == pieces.payloadSeen());
  if (!whole.failed()) require(usedWhole == usedPieces);
  return 0;
}
