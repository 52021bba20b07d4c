// HTTP dates: formatting the Date and Last-Modified texts, parsing the three accepted forms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "http/http_date.h"

namespace {

void formatDate(benchmark::State& state) {
  std::int64_t seconds = 1700000000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(http::formatHttpDate(seconds));
    ++seconds;
  }
}
BENCHMARK(formatDate);

void parseDate(benchmark::State& state, std::string_view text) {
  for (auto _ : state) benchmark::DoNotOptimize(http::parseHttpDate(text));
}
BENCHMARK_CAPTURE(parseDate, imfFixdate, "Sun, 06 Nov 1994 08:49:37 GMT");
BENCHMARK_CAPTURE(parseDate, rfc850, "Sunday, 06-Nov-94 08:49:37 GMT");
BENCHMARK_CAPTURE(parseDate, asctime, "Sun Nov  6 08:49:37 1994");

}  // namespace
