// The static file handler over the web folder.
#pragma once

#include <memory>
#include <string>

#include "http/message.h"
#include "server/listings.h"

namespace server {

class StaticFiles {
 public:
  // `root` is an absolute directory path.
  explicit StaticFiles(std::string root);
  // Completes the answer, or leaves a listing that has to be read to Answer::makeElsewhere. Of the
  // fields the caller set it removes only Content-Type, Content-Length and Content-Encoding, and
  // only on 304. Safe to call from many connections at once.
  void serve(http::Answer& answer, const http::Request& request) const;

 private:
  std::string root_;
  std::shared_ptr<Listings> listings_ = std::make_shared<Listings>();
};

}  // namespace server
