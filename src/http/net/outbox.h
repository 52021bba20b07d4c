// The bytes of one answer on their way out: its head, then body pieces framed for its mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/answer_framing.h"
#include "http/body.h"

namespace http::net {

class Outbox {
 public:
  Outbox(std::string head, const AnswerPlan& plan);

  // Adds what still fits of `data` within a declared length.
  void piece(std::string_view data);
  // Frames what still fits of `data` to be written on its own right after bytes(), and returns
  // it; once both are written, endPiece() leaves in bytes() only what follows it.
  std::string_view beginPiece(std::string_view data);
  void endPiece();
  void finish();
  // Counts bytes that went out without passing through here.
  void sentPast(std::int64_t count) { left_ -= count; }
  // Chunked bytes need their framing, so all of them pass through here.
  bool framesBytes() const { return chunked_; }
  std::int64_t left() const { return left_; }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
  bool chunked_;
  std::int64_t left_;
};

// A segment small enough to be copied behind the head, so that both leave in one write.
bool copiedWhole(const BodySegment& segment);
// Copies such a segment into `out`; false when its file ends early.
bool copyWhole(Outbox& out, const BodySegment& segment);

}  // namespace http::net
