// The connections of one serving loop that have read a request and wait for their turn: they are
// served together once the loop's round of reads is done, so that one look at a file they share
// serves them all (kept_files.h). It belongs to the loop, and outlives its thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace http::net {

class Connection;

struct ServingTurn {
  std::vector<std::shared_ptr<Connection>> waiting;
  std::vector<std::shared_ptr<Connection>> serving;
  // How many the last turn served: more than one tells a loop busy with other connections.
  std::size_t lastServed = 0;
};

}  // namespace http::net
