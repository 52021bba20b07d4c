#include "http/body_decoder.h"

#include <algorithm>

#include "http/field_syntax.h"
#include "platform/ascii.h"

namespace http {
namespace {

// Chunk-size lines are short; a longer one is an attack or garbage.
constexpr std::size_t maxSizeLine = 4096;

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
      step(static_cast<unsigned char>(data[used]));
      ++used;
    }
  }
  return used;
}

bool BodyDecoder::inChunkLine() const {
  return state_ >= State::sizeStart && state_ <= State::sizeLf;
}

void BodyDecoder::step(unsigned char c) {
  if (inChunkLine()) {
    if (++lineLength_ > maxSizeLine) {
      state_ = State::failed;
    } else {
      stepChunkLine(c);
    }
    return;
  }
  switch (state_) {
    case State::dataCr:
      state_ = c == '\r' ? State::dataLf : State::failed;
      break;
    case State::dataLf:
      state_ = c == '\n' ? State::sizeStart : State::failed;
      break;
    // Trailer lines end as the head's field lines do, with LF or CRLF.
    case State::trailerStart:
      state_ = c == '\r' ? State::finalLf : c == '\n' ? State::done : State::trailer;
      if (state_ == State::trailer) ++trailerSeen_;
      break;
    case State::trailer:
      ++trailerSeen_;
      if (c == '\n') state_ = State::trailerStart;
      break;
    case State::finalLf:
      state_ = c == '\n' ? State::done : State::failed;
      break;
    default:
      break;
  }
}

// chunk-size *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ) CRLF
void BodyDecoder::stepChunkLine(unsigned char c) {
  const bool blank = c == ' ' || c == '\t';
  switch (state_) {
    case State::sizeStart:
    case State::size:
      if (int digit = platform::hexValue(static_cast<char>(c)); digit >= 0) {
        if (remaining_ > (INT64_MAX >> 4)) {
          state_ = State::failed;
        } else {
          remaining_ = remaining_ * 16 + digit;
          state_ = State::size;
        }
      } else if (state_ == State::sizeStart) {
        state_ = State::failed;
      } else {
        afterItem(c);
      }
      break;
    case State::extSpace:
      if (!blank) state_ = c == ';' ? State::nameStart : State::failed;
      break;
    case State::nameStart:
      if (!blank) state_ = isTokenChar(c) ? State::name : State::failed;
      break;
    case State::name:
      if (blank) {
        state_ = State::nameSpace;
      } else if (c == '=') {
        state_ = State::valueStart;
      } else if (!isTokenChar(c)) {
        afterItem(c);
      }
      break;
    case State::nameSpace:
      if (!blank) {
        state_ = c == '=' ? State::valueStart : c == ';' ? State::nameStart : State::failed;
      }
      break;
    case State::valueStart:
      if (!blank) {
        state_ = isTokenChar(c) ? State::token : c == '"' ? State::quoted : State::failed;
      }
      break;
    case State::token:
      if (!isTokenChar(c)) afterItem(c);
      break;
    case State::quoted:
      if (c == '"') {
        state_ = State::valueEnd;
      } else if (c == '\\') {
        state_ = State::quotedPair;
      } else if (!isQuotedTextChar(c)) {
        state_ = State::failed;
      }
      break;
    case State::quotedPair:
      state_ = isQuotedTextChar(c) || c == '"' || c == '\\' ? State::quoted : State::failed;
      break;
    case State::valueEnd:
      afterItem(c);
      break;
    case State::sizeLf:
      if (c == '\n') {
        lineLength_ = 0;
        state_ = remaining_ == 0 ? State::trailerStart : State::data;
      } else {
        state_ = State::failed;
      }
      break;
    default:
      break;
  }
}

// What may follow the size, a name or a value: blanks before a ";", a ";", or the line end.
void BodyDecoder::afterItem(unsigned char c) {
  if (c == ' ' || c == '\t') {
    state_ = State::extSpace;
  } else if (c == ';') {
    state_ = State::nameStart;
  } else if (c == '\r') {
    state_ = State::sizeLf;
  } else {
    state_ = State::failed;
  }
}

}  // namespace http
