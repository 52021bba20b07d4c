// How much load the load test puts on the server. Wine emulates Windows sockets far slower than the
// native system, so the Windows build runs a tenth of the connections.
#pragma once

namespace testsupport {

struct LoadScale {
  int connections;
  int requestsPerConnection;
};

LoadScale loadScale();

}  // namespace testsupport
