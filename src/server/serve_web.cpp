#include "server/serve_web.h"

#include "http/router.h"
#include "platform/result.h"
#include "server/static_files.h"
#include "server/web_handler.h"

namespace server {

std::atomic<http::Server*> httpServer{nullptr};

platform::Result<void> serveWeb(platform::Listener listener, const std::string& webRoot) {
  // Router, files and handler live as long as the server, which lives as long as the process.
  auto* router = new http::Router;
  auto* staticFiles = new StaticFiles(webRoot);
  auto* webHandler = new WebHandler(*staticFiles);
  router->handle("/", [webHandler](http::Answer& answer, const http::Request& request) {
    webHandler->serve(answer, request);
  });
  auto* server = new http::Server([router](http::Answer& answer, const http::Request& request) {
    router->serve(answer, request);
  });
  httpServer.store(server, std::memory_order_release);

  platform::Result<void> result = server->serve(std::move(listener));
  if (!result.ok() && result.error().kind == platform::ErrorKind::closed) return {};
  return result;
}

void closeHttpServer() {
  if (http::Server* server = httpServer.load(std::memory_order_acquire)) (void)server->close();
}

}  // namespace server
