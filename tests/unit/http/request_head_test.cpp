// The request head: finding its end, parsing it, the checks behind the fixed error answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "http/fixed_answers.h"
#include "http/request_head.h"

namespace http {
namespace {

// Request heads exactly as real clients sent them over loopback (the Host rewritten to ours).
std::filesystem::path corpusFolder() { return GMC_REQUEST_CORPUS; }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

HeadError parse(std::string_view text, RequestHead& head) {
  std::size_t resume = 0;
  HeadScan scan = scanHead(text, resume);
  if (scan.state == HeadScan::tooLarge) return HeadError::tooLarge;
  if (scan.state != HeadScan::complete) {
    ADD_FAILURE() << "incomplete head: " << text;
    return HeadError::badRequest;
  }
  return parseHead(text.substr(scan.skip, scan.end - scan.skip), head);
}

HeadError parse(std::string_view text) {
  RequestHead head;
  return parse(text, head);
}

TEST(RequestHead, RealBrowserHeadsParseCompletely) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpusFolder())) {
    std::string text = readFile(entry.path());
    RequestHead head;
    ASSERT_EQ(parse(text, head), HeadError::none) << entry.path();
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.version.major, 1);
    EXPECT_EQ(head.version.minor, 1);
    EXPECT_EQ(head.body.kind, BodyKind::none);
    Request request = toRequest(head, "peer");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:8012");
    EXPECT_EQ(request.path, request.rawPath);
    EXPECT_EQ(request.headers.size(), head.fields.size());
    // Every line but the request line and the empty line is a field.
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(head.fields.size(), lines - 2) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 9);
}

TEST(RequestHead, ScanFindsTheEndAcrossPiecesAndSkipsLeadingEmptyLines) {
  const std::string text = "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\nNEXT";
  std::size_t resume = 0;
  for (std::size_t n = 0; n < text.size(); ++n) {
    HeadScan scan = scanHead(std::string_view(text).substr(0, n), resume);
    std::size_t end = 4 + 27;
    if (n < end) {
      EXPECT_EQ(scan.state, HeadScan::incomplete) << n;
    } else {
      ASSERT_EQ(scan.state, HeadScan::complete) << n;
      EXPECT_EQ(scan.skip, 4u);
      EXPECT_EQ(scan.end, end);
    }
  }
  std::size_t fresh = 0;
  HeadScan bareLf = scanHead("GET / HTTP/1.0\nA: b\n\n", fresh);
  EXPECT_EQ(bareLf.state, HeadScan::complete);
  EXPECT_EQ(bareLf.end, 21u);
}

TEST(RequestHead, HeadsLongerThanTheLimitAreTooLarge) {
  std::string head = "GET / HTTP/1.1\r\nHost: a\r\nX: ";
  std::string filler(maxHeadBytes - head.size() - 4, 'a');
  std::string exact = head + filler + "\r\n\r\n";
  ASSERT_EQ(exact.size(), maxHeadBytes);
  std::size_t resume = 0;
  EXPECT_EQ(scanHead(exact, resume).state, HeadScan::complete);
  std::string over = head + filler + "a\r\n\r\n";
  resume = 0;
  EXPECT_EQ(scanHead(over, resume).state, HeadScan::tooLarge);
  resume = 0;
  EXPECT_EQ(scanHead(std::string(maxHeadBytes, 'a'), resume).state, HeadScan::tooLarge);
  resume = 0;
  EXPECT_EQ(scanHead(std::string(maxHeadBytes - 1, 'a'), resume).state, HeadScan::incomplete);
}

struct TargetCase {
  std::string requestLine;
  std::string rawPath;
  std::string rawQuery;
  std::string path;
};

TEST(RequestHead, TargetsSplitAndDecode) {
  const TargetCase cases[] = {
      {"GET /a/b?x=1&y HTTP/1.1", "/a/b", "x=1&y", "/a/b"},
      {"GET /index%2Ehtml HTTP/1.1", "/index%2Ehtml", "", "/index.html"},
      {"GET /a%2Fb%20c?q%zz HTTP/1.1", "/a%2Fb%20c", "q%zz", "/a/b c"},
      {"GET /? HTTP/1.1", "/", "", "/"},
      {"GET http://example.com/p/q?r HTTP/1.1", "/p/q", "r", "/p/q"},
      {"GET http://example.com HTTP/1.1", "", "", ""},
      {"GET http://example.com?k HTTP/1.1", "", "k", ""},
      {"OPTIONS * HTTP/1.1", "*", "", "*"},
      {"CONNECT 127.0.0.1:8012 HTTP/1.1", "", "", ""},
      {"CONNECT /tunnel HTTP/1.1", "/tunnel", "", "/tunnel"},
      {"GET /caf\xc3\xa9 HTTP/1.1", "/caf\xc3\xa9", "", "/caf\xc3\xa9"},
  };
  for (const TargetCase& c : cases) {
    RequestHead head;
    const std::string text = c.requestLine + "\r\nHost: h\r\n\r\n";
    ASSERT_EQ(parse(text, head), HeadError::none) << c.requestLine;
    Request request = toRequest(head, "");
    EXPECT_EQ(request.rawPath, c.rawPath) << c.requestLine;
    EXPECT_EQ(request.rawQuery, c.rawQuery) << c.requestLine;
    EXPECT_EQ(request.path, c.path) << c.requestLine;
  }
}

struct ErrorCase {
  std::string text;
  HeadError error;
};

TEST(RequestHead, MalformedRequestsGetTheirError) {
  const ErrorCase cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", HeadError::missingHost},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", HeadError::none},
      {"GET / HTTP/1.0\r\n\r\n", HeadError::none},
      {"CONNECT a:1 HTTP/1.1\r\n\r\n", HeadError::none},
      {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", HeadError::malformedHost},
      {"GET / HTTP/1.1\r\nHost: a/b\r\n\r\n", HeadError::malformedHost},
      {"GET / HTTP/1.1\r\nHost: [::1]:80\r\n\r\n", HeadError::none},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", HeadError::badRequest},
      {"GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", HeadError::invalidHeaderName},
      {"GET / HTTP/1.1\r\nHost: a\r\n: x\r\n\r\n", HeadError::invalidHeaderName},
      {"GET / HTTP/1.1\r\nHost: a\r\nName : x\r\n\r\n", HeadError::invalidHeaderName},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: a\x01z\r\n\r\n", HeadError::invalidHeaderValue},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: a\x7fz\r\n\r\n", HeadError::invalidHeaderValue},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: a\rz\r\n\r\n", HeadError::invalidHeaderValue},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: tab\there\r\n\r\n", HeadError::none},
      {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", HeadError::unsupportedVersion},
      {"GET / HTTP/3.0\r\nHost: a\r\n\r\n", HeadError::unsupportedVersion},
      {"PRI * HTTP/2.0\r\n\r\n", HeadError::none},
      {"GET / HTTP/1.2\r\nHost: a\r\n\r\n", HeadError::none},
      {"GET / HTTP/1.10\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET / http/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET /\r\n\r\n", HeadError::badRequest},
      {"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET / x HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"G(T / HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET relative HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET /%4 HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET /a\x01 HTTP/1.1\r\nHost: a\r\n\r\n", HeadError::badRequest},
      {"GET / HTTP/1.1\r\nHost: a\r\nNoColon\r\n\r\n", HeadError::badRequest},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n folded\r\n\r\n", HeadError::badRequest},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
       HeadError::unsupportedTransferEncoding},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       HeadError::unsupportedTransferEncoding},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
       "chunked\r\n\r\n",
       HeadError::unsupportedTransferEncoding},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: Chunked\r\n\r\n", HeadError::none},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
       HeadError::badRequest},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
       HeadError::badRequest},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n",
       HeadError::none},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", HeadError::badRequest},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1,1\r\n\r\n", HeadError::badRequest},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999\r\n\r\n",
       HeadError::badRequest},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(parse(c.text), c.error) << c.text;
}

TEST(RequestHead, BodyFramingFollowsTheFields) {
  RequestHead head;
  ASSERT_EQ(parse("POST / HTTP/1.1\r\nHost: a\r\nContent-Length:  12 \r\n\r\n", head),
            HeadError::none);
  EXPECT_EQ(head.body.kind, BodyKind::length);
  EXPECT_EQ(head.body.length, 12);
  ASSERT_EQ(parse("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", head),
            HeadError::none);
  EXPECT_EQ(head.body.kind, BodyKind::none);
  ASSERT_EQ(parse("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", head),
            HeadError::none);
  EXPECT_EQ(head.body.kind, BodyKind::chunked);
  EXPECT_FALSE(head.framingSuspect);
  ASSERT_EQ(parse("POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", head), HeadError::none);
  EXPECT_TRUE(head.framingSuspect);
}

TEST(FixedAnswers, EveryErrorHasItsExactBytes) {
  const std::string block =
      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
  const std::pair<HeadError, std::string> cases[] = {
      {HeadError::tooLarge, "HTTP/1.1 431 Request Header Fields Too Large" + block +
                                "431 Request Header Fields Too Large"},
      {HeadError::missingHost, "HTTP/1.1 400 Bad Request: missing required Host header" + block +
                                   "400 Bad Request: missing required Host header"},
      {HeadError::malformedHost, "HTTP/1.1 400 Bad Request: malformed Host header" + block +
                                     "400 Bad Request: malformed Host header"},
      {HeadError::invalidHeaderName, "HTTP/1.1 400 Bad Request: invalid header name" + block +
                                         "400 Bad Request: invalid header name"},
      {HeadError::invalidHeaderValue, "HTTP/1.1 400 Bad Request: invalid header value" + block +
                                          "400 Bad Request: invalid header value"},
      {HeadError::unsupportedVersion,
       "HTTP/1.1 505 HTTP Version Not Supported: unsupported protocol version" + block +
           "505 HTTP Version Not Supported: unsupported protocol version"},
      {HeadError::unsupportedTransferEncoding,
       "HTTP/1.1 501 Not Implemented" + block + "Unsupported transfer encoding"},
      {HeadError::badRequest, "HTTP/1.1 400 Bad Request" + block + "400 Bad Request"},
  };
  for (const auto& [error, bytes] : cases) EXPECT_EQ(fixedErrorAnswer(error), bytes);
}

}  // namespace
}  // namespace http
