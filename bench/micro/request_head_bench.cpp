// Reading a typical browser request head: finding its end, parsing it, and the handler's view.
#include <benchmark/benchmark.h>

#include <string_view>

#include "http/request_head.h"

namespace {

constexpr std::string_view browserHead =
    "GET /gmc.html HTTP/1.1\r\n"
    "Host: 127.0.0.1:8012\r\n"
    "Connection: keep-alive\r\n"
    "sec-ch-ua: \"Not:A-Brand\";v=\"8\", \"Chromium\";v=\"156\"\r\n"
    "sec-ch-ua-mobile: ?0\r\n"
    "sec-ch-ua-platform: \"Linux\"\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "HeadlessChrome/156.0.0.0 Safari/537.36\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/jxl,image/avif,"
    "image/webp,image/apng,*/*;q=0.8,application/signed-exchange;v=b3;q=0.7\r\n"
    "Sec-Fetch-Site: none\r\n"
    "Sec-Fetch-Mode: navigate\r\n"
    "Sec-Fetch-User: ?1\r\n"
    "Sec-Fetch-Dest: document\r\n"
    "Accept-Encoding: gzip, deflate, br, zstd\r\n"
    "Accept-Language: en-US,en;q=0.9\r\n"
    "\r\n";

void scanBrowserHead(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t resume = 0;
    http::HeadScan scan = http::scanHead(browserHead, resume);
    benchmark::DoNotOptimize(scan);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(browserHead.size()));
}
BENCHMARK(scanBrowserHead);

void parseBrowserHead(benchmark::State& state) {
  http::RequestHead head;
  for (auto _ : state) {
    http::HeadError error = http::parseHead(browserHead, head);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(browserHead.size()));
}
BENCHMARK(parseBrowserHead);

// What one request costs before the handler runs: scan, parse and the handler's copy.
void readBrowserRequest(benchmark::State& state) {
  http::RequestHead head;
  for (auto _ : state) {
    std::size_t resume = 0;
    http::HeadScan scan = http::scanHead(browserHead, resume);
    http::HeadError error = http::parseHead(browserHead.substr(0, scan.end), head);
    http::Request request = http::toRequest(head, "127.0.0.1:50000");
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(readBrowserRequest);

}  // namespace
