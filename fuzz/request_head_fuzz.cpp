// Request heads: scanning in pieces finds the same end as scanning at once, a parsed head converts
// to a request, and whatever follows the head steps through the body framing it declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/answer_framing.h"
#include "http/body_decoder.h"
#include "http/fixed_answers.h"
#include "http/request_head.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Scans the bytes as they would arrive in pieces of `step`, as the connection does.
http::HeadScan scanInPieces(std::string_view data, std::size_t step) {
  std::size_t resume = 0;
  std::size_t dropped = 0;
  for (std::size_t have = 0;;) {
    have = std::min(data.size(), have + step);
    http::HeadScan scan = http::scanHead(data.substr(dropped, have - dropped), resume);
    if (scan.skip > 0) {
      dropped += scan.skip;
      resume = 0;
      scan = http::scanHead(data.substr(dropped, have - dropped), resume);
    }
    if (scan.state != http::HeadScan::incomplete || have == data.size()) {
      scan.skip = dropped;
      if (scan.state == http::HeadScan::complete) scan.end += dropped;
      return scan;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = bytes[0] % 16 + 1;
  std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  std::size_t resume = 0;
  http::HeadScan whole = http::scanHead(data, resume);
  http::HeadScan pieces = scanInPieces(data, step);
  require(pieces.state == whole.state && pieces.skip == whole.skip);
  require(whole.state != http::HeadScan::complete || pieces.end == whole.end);
  if (whole.state != http::HeadScan::complete) return 0;
  require(whole.end <= data.size());

  http::RequestHead head;
  std::string_view text = data.substr(whole.skip, whole.end - whole.skip);
  http::HeadError error = http::parseHead(text, head);
  require(!http::fixedErrorAnswer(error).empty());
  if (error != http::HeadError::none) return 0;

  http::Request request = http::toRequest(head, "127.0.0.1:1");
  require(request.method == head.method && request.target == head.target);
  require(request.headers.size() == head.fields.size());
  require(request.path.size() <= request.rawPath.size());
  http::Exchange exchange = http::exchangeFor(request, head);
  require(!exchange.wantsKeepAlive10 || !exchange.version.atLeast11());

  http::BodyDecoder body(head.body);
  std::string_view rest = data.substr(whole.end);
  std::size_t used = body.feed(rest);
  require(used <= rest.size());
  if (head.body.kind == http::BodyKind::length) {
    require(body.payloadSeen() == static_cast<std::int64_t>(used));
  }
  return 0;
}
