#include "http/router.h"

#include "http/html_escape.h"
#include "http/path_clean.h"
#include "http/request_target.h"
#include "http/status_text.h"

namespace http {
namespace {

// Targets with a scheme or a host are sent as given; so is one that starts with ":", which no
// reading as a URL accepts.
bool namesSchemeOrHost(std::string_view target) {
  if (target.starts_with("//") || target.starts_with(":")) return true;
  std::size_t colon = target.find(':');
  return colon != std::string_view::npos && isScheme(target.substr(0, colon));
}

std::string absoluteTarget(std::string target, const Request& request) {
  if (target.empty() || target.front() != '/') {
    const std::string& base = request.path.empty() ? std::string("/") : request.path;
    target = base.substr(0, base.rfind('/') + 1) + target;
  }
  std::string query;
  if (std::size_t question = target.find('?'); question != std::string::npos) {
    query = target.substr(question);
    target.resize(question);
  }
  return cleanKeepingSlash(target) + query;
}

std::string escapeNonAscii(const std::string& text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

bool patternMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '/') return path.starts_with(pattern);
  return path == pattern;
}

}  // namespace

void Router::handle(std::string pattern, Handler handler) {
  routes_.push_back(Route{std::move(pattern), std::move(handler)});
}

void Router::serve(Answer& answer, const Request& request) const {
  if (request.target == "*") {
    if (request.method == "OPTIONS") {
      answer.fields.setFixed("Content-Length", "0");
      answer.readRequestBody = 4096;
      return;
    }
    if (request.version.atLeast11()) answer.fields.setFixed("Connection", "close");
    answer.closeConnection = true;
    answer.status = 400;
    return;
  }
  bool connect = request.method == "CONNECT";
  if (connect && !request.target.starts_with("/")) {
    redirect(answer, request, "/", 301);
    return;
  }
  if (!connect && !isCleanRequestPath(request.rawPath)) {
    std::string clean = cleanRequestPath(request.rawPath);
    if (clean != request.rawPath) {
      if (!request.rawQuery.empty()) clean.append("?").append(request.rawQuery);
      redirect(answer, request, clean, 301);
      return;
    }
  }
  const Route* best = nullptr;
  for (const Route& route : routes_) {
    if (patternMatches(route.pattern, request.path) &&
        (best == nullptr || route.pattern.size() > best->pattern.size())) {
      best = &route;
    }
  }
  if (best == nullptr) {
    answer.status = 404;
    answer.fields.setFixed("Content-Type", "text/plain; charset=utf-8");
    answer.body = "404 page not found\n";
    return;
  }
  best->handler(answer, request);
}

void redirect(Answer& answer, const Request& request, const std::string& target, int status) {
  std::string url = namesSchemeOrHost(target) ? target : absoluteTarget(target, request);
  bool hadType = answer.fields.has("Content-Type");
  answer.fields.set("Location", escapeNonAscii(url));
  bool get = request.method == "GET";
  if (!hadType && (get || request.method == "HEAD")) {
    answer.fields.setFixed("Content-Type", "text/html; charset=utf-8");
  }
  answer.status = status;
  if (!hadType && get) {
    answer.body = "<a href=\"" + escapeHtml(url) + "\">" + reasonPhrase(status) + "</a>.\n\n";
  }
}

}  // namespace http
