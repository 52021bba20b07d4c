// Forming the head of a whole-file answer as the web handler and the static files leave it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "http/answer_framing.h"
#include "http/http_date.h"

namespace {

http::Answer fileAnswer() {
  http::Answer answer;
  answer.fields.set("Permissions-Policy", "serial=(self), usb=(self), fullscreen=(self)");
  answer.fields.set("Cache-Control", "no-store");
  answer.fields.set("Last-Modified", "Tue, 14 Nov 2023 08:12:31 GMT");
  answer.fields.set("Content-Type", "text/html; charset=utf-8");
  answer.fields.set("Accept-Ranges", "bytes");
  answer.fields.set("Content-Length", "1024");
  answer.body = http::Body(http::FileRegion{nullptr, 0, 1024});
  return answer;
}

http::Exchange keepAlive11() {
  http::Exchange exchange;
  exchange.version = {1, 1};
  return exchange;
}

void planFileAnswerHead(benchmark::State& state) {
  const http::Answer answer = fileAnswer();
  const http::Exchange exchange = keepAlive11();
  const std::string date = http::formatHttpDate(1700000000);
  std::string head;
  for (auto _ : state) {
    const http::AnswerPlan plan = http::planAnswer(answer, exchange);
    head.clear();
    http::renderHead(answer, exchange, plan, date, {}, head);
    benchmark::DoNotOptimize(head);
  }
}
BENCHMARK(planFileAnswerHead);

// The handler's share: filling the fields, as every file request does before planning.
void fillAndPlanFileAnswer(benchmark::State& state) {
  const http::Exchange exchange = keepAlive11();
  const std::string date = http::formatHttpDate(1700000000);
  std::string head;
  for (auto _ : state) {
    http::Answer answer = fileAnswer();
    const http::AnswerPlan plan = http::planAnswer(answer, exchange);
    head.clear();
    http::renderHead(answer, exchange, plan, date, {}, head);
    benchmark::DoNotOptimize(head);
  }
}
BENCHMARK(fillAndPlanFileAnswer);

}  // namespace
