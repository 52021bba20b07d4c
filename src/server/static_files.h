// The static file handler over the web folder.
#pragma once

#include <string>

#include "http/message.h"

namespace server {

class StaticFiles {
 public:
  // `root` is an absolute directory path.
  explicit StaticFiles(std::string root);
  // Completes the answer; keeps every field the caller set (except on 304, see the implementation).
  void serve(http::Answer& answer, const http::Request& request) const;

 private:
  std::string root_;
};

}  // namespace server
