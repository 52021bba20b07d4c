#include "http/request_head.h"

#include <algorithm>
#include <optional>

#include "http/field_syntax.h"
#include "platform/ascii.h"

namespace http {
namespace {

std::size_t emptyLinesAtFront(std::string_view data) {
  std::size_t at = 0;
  for (;;) {
    if (at < data.size() && data[at] == '\n') {
      at += 1;
    } else if (at + 1 < data.size() && data[at] == '\r' && data[at + 1] == '\n') {
      at += 2;
    } else {
      return at;
    }
  }
}

// One line without its terminator (LF, or CRLF); `rest` moves past it.
std::string_view nextLine(std::string_view& rest) {
  std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool parseVersion(std::string_view text, int& major, int& minor) {
  if (text.size() != 8 || text.substr(0, 5) != "HTTP/" || text[6] != '.') return false;
  if (!platform::isAsciiDigit(text[5]) || !platform::isAsciiDigit(text[7])) return false;
  major = text[5] - '0';
  minor = text[7] - '0';
  return true;
}

bool parseRequestLine(std::string_view line, RequestHead& out) {
  std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  out.method = line.substr(0, first);
  out.target = line.substr(first + 1, second - first - 1);
  if (!isToken(out.method)) return false;
  if (!parseVersion(line.substr(second + 1), out.version.major, out.version.minor)) return false;
  std::optional<TargetParts> parts = parseTarget(out.target, out.method);
  if (!parts) return false;
  out.parts = *parts;
  return true;
}

bool parseFieldLines(std::string_view rest, RequestHead& out) {
  for (;;) {
    std::string_view line = nextLine(rest);
    if (line.empty()) return true;
    if (line.front() == ' ' || line.front() == '\t') return false;  // obsolete line folding
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    out.fields.push_back(Field{line.substr(0, colon), trimBlanks(line.substr(colon + 1))});
  }
}

bool supportedVersion(const RequestHead& head) {
  if (head.version.major == 1) return true;
  // The HTTP/2 connection preface reaches the router, which refuses the target "*".
  return head.version.major == 2 && head.version.minor == 0 && head.method == "PRI" &&
         head.target == "*";
}

HeadError checkHost(const RequestHead& head) {
  std::size_t count = 0;
  std::string_view value;
  for (const Field& field : head.fields) {
    if (platform::equalsIgnoreCase(field.name, "Host")) {
      ++count;
      value = field.value;
    }
  }
  bool preface = head.version.major == 2;
  if (count == 0 && head.version.atLeast11() && !preface && head.method != "CONNECT") {
    return HeadError::missingHost;
  }
  if (count > 1) return HeadError::badRequest;
  if (count == 1 && !isValidHostValue(value)) return HeadError::malformedHost;
  return HeadError::none;
}

HeadError checkFieldSyntax(const RequestHead& head) {
  for (const Field& field : head.fields) {
    if (!isToken(field.name)) return HeadError::invalidHeaderName;
  }
  for (const Field& field : head.fields) {
    // Host has passed the stricter check of its own by now.
    if (field.name.size() == 4 && platform::equalsIgnoreCase(field.name, "Host")) continue;
    if (!isValidFieldValue(field.value)) return HeadError::invalidHeaderValue;
  }
  return HeadError::none;
}

HeadError decideBodyFraming(RequestHead& head) {
  std::size_t encodings = 0;
  std::string_view encoding;
  std::string_view length;
  bool hasLength = false;
  for (const Field& field : head.fields) {
    if (platform::equalsIgnoreCase(field.name, "Transfer-Encoding")) {
      ++encodings;
      encoding = field.value;
    } else if (platform::equalsIgnoreCase(field.name, "Content-Length")) {
      // Differing lengths are the classic way to desynchronise a proxy and a server.
      if (hasLength && field.value != length) return HeadError::badRequest;
      hasLength = true;
      length = field.value;
    }
  }
  if (encodings > 0) {
    if (encodings > 1 || !platform::equalsIgnoreCase(encoding, "chunked")) {
      return HeadError::unsupportedTransferEncoding;
    }
    if (hasLength) return HeadError::badRequest;
    head.body.kind = BodyKind::chunked;
    head.framingSuspect = !head.version.atLeast11();
    return HeadError::none;
  }
  if (hasLength) {
    const std::optional<std::int64_t> value = platform::parseDecimal(length);
    if (!value) return HeadError::badRequest;
    head.body.length = *value;
    if (head.body.length > 0) head.body.kind = BodyKind::length;
  }
  return HeadError::none;
}

}  // namespace

HeadScan scanHead(std::string_view data, std::size_t& resume) {
  HeadScan scan;
  scan.skip = emptyLinesAtFront(data);
  std::size_t at = std::max(resume, scan.skip);
  for (;;) {
    std::size_t lf = data.find('\n', at);
    if (lf == std::string_view::npos) {
      resume = data.size();
      break;
    }
    std::size_t next = lf + 1;
    if (next < data.size() && data[next] == '\r') ++next;
    if (next >= data.size()) {
      resume = lf;
      break;
    }
    if (data[next] == '\n') {
      scan.state = HeadScan::complete;
      scan.end = next + 1;
      break;
    }
    at = lf + 1;
  }
  std::size_t length = (scan.state == HeadScan::complete ? scan.end : data.size()) - scan.skip;
  bool over = scan.state == HeadScan::complete ? length > maxHeadBytes : length >= maxHeadBytes;
  if (over) scan.state = HeadScan::tooLarge;
  return scan;
}

HeadError parseHead(std::string_view head, RequestHead& out) {
  out.fields.clear();
  out.body = {};
  out.framingSuspect = false;
  if (head.size() > maxHeadBytes) return HeadError::tooLarge;
  std::string_view rest = head;
  if (!parseRequestLine(nextLine(rest), out)) return HeadError::badRequest;
  if (!parseFieldLines(rest, out)) return HeadError::badRequest;
  if (!supportedVersion(out)) return HeadError::unsupportedVersion;
  if (HeadError error = checkHost(out); error != HeadError::none) return error;
  if (HeadError error = checkFieldSyntax(out); error != HeadError::none) return error;
  return decideBodyFraming(out);
}

Request toRequest(const RequestHead& head, std::string_view peer) {
  Request request;
  request.method = head.method;
  request.target = head.target;
  request.rawPath = head.parts.rawPath;
  request.rawQuery = head.parts.rawQuery;
  request.path = percentDecode(head.parts.rawPath).value_or(std::string());
  request.version = head.version;
  request.headers = head.fields;
  request.peer = peer;
  return request;
}

}  // namespace http
