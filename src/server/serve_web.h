// The serving task: the router, the handler and the server object over the listener start-up bound.
#pragma once

#include <atomic>
#include <string>

#include "http/server.h"
#include "platform/result.h"
#include "platform/socket.h"

namespace server {

// Set once, before serving begins; never cleared. The object lives until the process ends.
extern std::atomic<http::Server*> httpServer;

// Serves until the server is closed (success) or fails (its error, for the caller to show).
platform::Result<void> serveWeb(platform::Listener listener, const std::string& webRoot);

// Closes `httpServer` if it has been set; the result carries nothing a caller uses.
void closeHttpServer();

}  // namespace server
