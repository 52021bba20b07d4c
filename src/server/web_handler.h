// The launcher's one handler: its two header fields on every answer, the root redirect, and the
// files.
#pragma once

#include "http/message.h"
#include "server/static_files.h"

namespace server {

inline constexpr const char* permissionsPolicy = "serial=(self), usb=(self), fullscreen=(self)";
inline constexpr const char* appPath = "/gmc.html";

class WebHandler {
 public:
  explicit WebHandler(const StaticFiles& staticFiles) : staticFiles_(staticFiles) {}
  void serve(http::Answer& answer, const http::Request& request) const;

 private:
  const StaticFiles& staticFiles_;
};

}  // namespace server
