#include "server/web_handler.h"

#include "http/router.h"

namespace server {

void WebHandler::serve(http::Answer& answer, const http::Request& request) const {
  answer.fields.setFixed("Permissions-Policy", permissionsPolicy);
  answer.fields.setFixed("Cache-Control", "no-store");
  if (request.path == "/" || request.path == "/index.html") {
    http::redirect(answer, request, appPath, 302);
    return;
  }
  staticFiles_.serve(answer, request);
}

}  // namespace server
