// The static file handler over the web folder.
#pragma once

#include <string>

#include "http/message.h"

namespace server {

class StaticFiles {
 public:
  // `root` is an absolute directory path.
  explicit StaticFiles(std::string root);
  // Completes the answer. Of the fields the caller set it removes only Content-Type, Content-Length
  // and Content-Encoding, and only on 304. Safe to call from many connections at once.
  void serve(http::Answer& answer, const http::Request& request) const;

 private:
  std::string root_;
};

}  // namespace server
