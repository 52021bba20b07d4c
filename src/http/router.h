// The request router: one pattern per handler, answering the targets "*" and CONNECT and
// redirecting to the clean path before any handler runs.
#pragma once

#include <string>
#include <vector>

#include "http/message.h"

namespace http {

class Router {
 public:
  // The pattern "/" matches every path under every method and host.
  void handle(std::string pattern, Handler handler);
  // The router as the server's handler.
  void serve(Answer& answer, const Request& request) const;

 private:
  struct Route {
    std::string pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// The redirect answer: Location (non-ASCII bytes escaped), and for GET/HEAD without a Content-Type
// the HTML type, for GET the short link body. Relative targets are resolved against the request's
// path.
void redirect(Answer& answer, const Request& request, const std::string& target, int status);

}  // namespace http
