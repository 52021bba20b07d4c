#include "http/fixed_answers.h"

#include "http/status_text.h"

namespace http {
namespace {

constexpr const char* errorFields =
    "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";

std::string statusForm(int status, const char* message) {
  std::string line = std::to_string(status) + " " + reasonPhrase(status) + ": " + message;
  return "HTTP/1.1 " + line + errorFields + line;
}

std::string plainForm(int status, const std::string& body) {
  // Appended in turn: "literal" + std::string trips a false -Wrestrict of GCC 12 on 32-bit ARM.
  std::string answer = "HTTP/1.1 ";
  answer += std::to_string(status);
  answer += ' ';
  answer += reasonPhrase(status);
  return answer + errorFields + body;
}

}  // namespace

std::string fixedErrorAnswer(HeadError error) {
  switch (error) {
    case HeadError::tooLarge:
      return plainForm(431, "431 Request Header Fields Too Large");
    case HeadError::missingHost:
      return statusForm(400, "missing required Host header");
    case HeadError::malformedHost:
      return statusForm(400, "malformed Host header");
    case HeadError::invalidHeaderName:
      return statusForm(400, "invalid header name");
    case HeadError::invalidHeaderValue:
      return statusForm(400, "invalid header value");
    case HeadError::unsupportedVersion:
      return statusForm(505, "unsupported protocol version");
    case HeadError::unsupportedTransferEncoding:
      return plainForm(501, "Unsupported transfer encoding");
    case HeadError::none:
    case HeadError::badRequest:
      break;
  }
  return plainForm(400, "400 Bad Request");
}

}  // namespace http
