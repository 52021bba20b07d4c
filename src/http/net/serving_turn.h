// The connections of one serving loop that wait for their turn: those that have read a request are
// served together once the loop's round of reads is done, so that one look at a file they share
// serves them all (kept_files.h), and those that answered read again together a round later. It
// belongs to the loop, and outlives its thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace http::net {

class Connection;

struct ServingTurn {
  struct Later {
    std::shared_ptr<Connection> connection;
    int roundsLeft;  // rounds it reads again in before it waits for the socket
  };

  std::vector<std::shared_ptr<Connection>> waiting;
  std::vector<std::shared_ptr<Connection>> serving;
  std::vector<Later> toRead;
  std::vector<Later> reading;
  // How many the last turn served: more than one tells a loop busy with other connections.
  std::size_t lastServed = 0;
};

}  // namespace http::net
