#include "http/body_decoder.h"

#include <algorithm>

namespace http {
namespace {

// Chunk-size lines are short; a longer one is an attack or garbage.
constexpr std::size_t maxSizeLine = 4096;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BodyDecoder::BodyDecoder(BodyFraming framing) {
  switch (framing.kind) {
    case BodyKind::none:
      state_ = State::done;
      break;
    case BodyKind::length:
      remaining_ = framing.length;
      state_ = remaining_ > 0 ? State::fixed : State::done;
      break;
    case BodyKind::chunked:
      state_ = State::sizeStart;
      break;
  }
}

std::int64_t BodyDecoder::knownRemaining() const {
  if (state_ == State::fixed) return remaining_;
  if (state_ == State::done) return 0;
  return -1;
}

std::size_t BodyDecoder::takePayload(std::string_view data) {
  auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, std::ssize(data)));
  remaining_ -= static_cast<std::int64_t>(n);
  seen_ += static_cast<std::int64_t>(n);
  if (remaining_ == 0) state_ = state_ == State::fixed ? State::done : State::dataCr;
  return n;
}

std::size_t BodyDecoder::feed(std::string_view data) {
  std::size_t used = 0;
  while (used < data.size() && state_ != State::done && state_ != State::failed) {
    if (state_ == State::fixed || state_ == State::data) {
      used += takePayload(data.substr(used));
    } else {
      step(data[used]);
      ++used;
    }
  }
  return used;
}

void BodyDecoder::step(char c) {
  bool sizeLine = state_ == State::sizeStart || state_ == State::size ||
                  state_ == State::extension || state_ == State::sizeLf;
  if (sizeLine && ++lineLength_ > maxSizeLine) {
    state_ = State::failed;
    return;
  }
  auto endSizeLine = [&] {
    lineLength_ = 0;
    state_ = remaining_ == 0 ? State::trailerStart : State::data;
  };
  switch (state_) {
    case State::sizeStart:
    case State::size: {
      int digit = hexDigit(c);
      if (digit >= 0) {
        if (remaining_ > (INT64_MAX >> 4)) {
          state_ = State::failed;
        } else {
          remaining_ = remaining_ * 16 + digit;
          state_ = State::size;
        }
      } else if (state_ == State::sizeStart) {
        state_ = State::failed;
      } else if (c == ';' || c == ' ' || c == '\t') {
        state_ = State::extension;
      } else if (c == '\r') {
        state_ = State::sizeLf;
      } else if (c == '\n') {
        endSizeLine();
      } else {
        state_ = State::failed;
      }
      break;
    }
    case State::extension:
      if (c == '\r') {
        state_ = State::sizeLf;
      } else if (c == '\n') {
        endSizeLine();
      } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
        state_ = State::failed;
      }
      break;
    case State::sizeLf:
      if (c == '\n') {
        endSizeLine();
      } else {
        state_ = State::failed;
      }
      break;
    case State::dataCr:
      state_ = c == '\r' ? State::dataLf : c == '\n' ? State::sizeStart : State::failed;
      break;
    case State::dataLf:
      state_ = c == '\n' ? State::sizeStart : State::failed;
      break;
    case State::trailerStart:
      state_ = c == '\r' ? State::finalLf : c == '\n' ? State::done : State::trailer;
      break;
    case State::trailer:
      if (c == '\n') state_ = State::trailerStart;
      break;
    case State::finalLf:
      state_ = c == '\n' ? State::done : State::failed;
      break;
    case State::done:
    case State::failed:
    case State::fixed:
    case State::data:
      break;
  }
}

}  // namespace http
