// The one way an answer goes onto the wire: its head, then its body framed as its plan says,
// written as far as the socket takes it without waiting. How the connection waits for the socket
// between two writes is its own affair; what goes out is decided here alone.
//
// Bytes in memory up to 64 KiB and file regions up to a small body are copied behind what goes
// before them, so that a small answer leaves in one write. Longer bytes are sent from where they
// lie; a longer region goes from the file to the socket in the kernel where the system can, else
// through the thread's scratch buffer a chunk at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/answer_framing.h"
#include "http/body.h"
#include "http/net/tcp_socket.h"

namespace http::net {

class AnswerWriter {
 public:
  enum class Progress {
    done,        // the whole answer is out
    wouldBlock,  // the socket takes no more for now: write again once it is writable
    failed,      // the socket failed, and nothing more goes out
  };

  // A head and the body that `plan` frames.
  AnswerWriter(std::string head, const AnswerPlan& plan, Body body);
  // Fixed bytes, such as a refusal.
  explicit AnswerWriter(std::string bytes);
  // Its room goes back to the thread's spare buffers.
  ~AnswerWriter();
  AnswerWriter(AnswerWriter&&) = default;
  AnswerWriter& operator=(AnswerWriter&&) = default;

  Progress write(Socket& socket);
  // The last write stopped at a full socket.
  bool blocked() const { return blocked_; }
  // Once done: false when the body fell short of its framing (a file that ended early), which only
  // the end of the connection can tell the peer.
  bool complete() const { return complete_; }

 private:
  Progress writeSome(Socket& socket);
  void frameCopied();
  bool copy(const BodySegment& segment);
  void appendPiece(std::string_view data);
  void endBody();
  void cutShort();
  Progress writeLong(Socket& socket);
  void beginLong(const BodySegment& segment);
  void endLong(const BodySegment& segment);
  Progress sendInPlace(Socket& socket, std::string_view bytes);
  Progress sendFromTheFile(Socket& socket, const FileRegion& region);
  Progress sendThroughScratch(Socket& socket, const FileRegion& region);
  Progress flush(Socket& socket, int flags);
  std::size_t gatherSend(Socket& socket, std::string_view after, Progress& progress);
  std::size_t pendingSent(std::size_t sent);

  std::string out_;  // framed bytes not yet sent, from sent_ on
  std::size_t sent_ = 0;
  Body body_;
  std::size_t next_ = 0;           // the body segment at hand
  std::int64_t pieceLength_ = -1;  // of a long segment once it is begun, -1 before
  std::int64_t taken_ = 0;         // bytes of that long segment sent or queued
  std::int64_t left_;              // body bytes that the declared length still allows
  bool declared_;                  // the head declares the body's length
  bool chunked_;
  bool bodyEnded_;  // no further body bytes are framed
  // out_ holds the rest of a chunk that the socket did not take, to be sent before the next.
  bool backlogged_ = false;
  bool blocked_ = false;
  bool complete_ = true;
};

}  // namespace http::net
