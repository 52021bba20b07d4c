// The serving task: the router, the handler and the server object over the listener start-up bound.
#pragma once

#include <functional>
#include <string>

#include "platform/result.h"
#include "platform/socket.h"

namespace server {

// What the serving task does when serving fails; the server still serves the connections it has
// meanwhile, and a close reaches it until this returns.
using ServingFailed = std::function<void(const platform::Error& error)>;

// Makes the server over `webRoot`, publishes it as the one `httpServer` and serves until it is
// closed or fails (then `failed` runs). The serving task owns the server: it is let go when this
// returns, or when a close still running on another task has finished.
void serveWeb(platform::Listener listener, const std::string& webRoot, const ServingFailed& failed);

// Closes `httpServer` if it has been published and is still held; the result carries nothing a
// caller uses.
void closeHttpServer();

}  // namespace server
