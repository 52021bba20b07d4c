#include "server/serve_web.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "http/router.h"
#include "http/server.h"
#include "server/static_files.h"
#include "server/web_handler.h"

namespace server {
namespace {

// The server object with everything its handler reaches. The server is the last member, so it goes
// first, and with it every connection that could still call the handler.
struct WebServer {
  explicit WebServer(std::string webRoot)
      : staticFiles(std::move(webRoot)),
        server([this](http::Answer& answer, const http::Request& request) {
          router.serve(answer, request);
        }) {
    router.handle("/", [this](http::Answer& answer, const http::Request& request) {
      webHandler.serve(answer, request);
    });
  }

  StaticFiles staticFiles;
  WebHandler webHandler{staticFiles};
  http::Router router;
  http::Server server;
};

// Set by the serving task before serving begins and never cleared; a close takes hold of the
// server through it, so that the serving task cannot let the server go under that close.
std::atomic<std::weak_ptr<http::Server>> httpServer;

}  // namespace

void serveWeb(platform::Listener listener, const std::string& webRoot,
              const ServingFailed& failed) {
  const std::shared_ptr<WebServer> web(new WebServer(webRoot));
  const std::shared_ptr<http::Server> server(web, &web->server);
  httpServer.store(server);
  const platform::Result<void> result = server->serve(std::move(listener));
  if (!result.ok() && result.error().kind != platform::ErrorKind::closed) failed(result.error());
}

void closeHttpServer() {
  if (const std::shared_ptr<http::Server> server = httpServer.load().lock()) (void)server->close();
}

}  // namespace server
