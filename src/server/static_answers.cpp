#include "server/static_answers.h"

#include <utility>

#include "http/http_date.h"
#include "server/relative_reference.h"

namespace server {

void sendError(http::Answer& answer, int status, std::string_view message) {
  answer.status = status;
  answer.fields.setFixed("Content-Type", "text/plain; charset=utf-8");
  answer.fields.setFixed("X-Content-Type-Options", "nosniff");
  answer.body = std::string(message) + "\n";
}

void sendError(http::Answer& answer, const FailureAnswer& failure) {
  sendError(answer, failure.status, failure.message);
}

void sendRedirect(http::Answer& answer, const http::Request& request, std::string_view path) {
  std::string target = relativeReference(path);
  answer.body.clear();
  if (!request.rawQuery.empty()) target.append("?").append(request.rawQuery);
  answer.status = 301;
  answer.fields.set("Location", target);
}

void sendNotModified(http::Answer& answer) {
  answer.body.clear();
  answer.status = 304;
  answer.fields.remove("Content-Type");
  answer.fields.remove("Content-Length");
  answer.fields.remove("Content-Encoding");
}

std::string_view lastModified(std::int64_t modifiedNs) {
  const std::int64_t seconds = http::floorToSeconds(modifiedNs);
  // Served files seldom change, so each thread mostly formats the same second again.
  thread_local std::int64_t cachedSeconds = 0;
  thread_local std::string cachedDate;
  if (cachedDate.empty() || seconds != cachedSeconds) {
    cachedDate = http::formatHttpDate(seconds);
    cachedSeconds = seconds;
  }
  return cachedDate;
}

}  // namespace server
