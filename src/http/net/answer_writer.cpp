#include "http/net/answer_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <variant>

#include "http/net/buffers.h"
#include "http/net/file_sending.h"

namespace http::net {
namespace {

constexpr std::size_t largestCopiedBytes = 65536;
constexpr auto largestCopiedRegion = static_cast<std::int64_t>(largestMeasuredBody);
// Only regions longer than the scratch buffer and up to this length go from the file. On loopback
// under 64 connections a 64 KiB region went as fast either way (about 200,000 requests/s, 19 us of
// CPU per request); through the scratch buffer it leaves with the head in one write. A 64 MiB file
// went at 4.6 GB/s through the scratch buffer against 3.0 from the file.
constexpr auto smallestSentFromFile = static_cast<std::int64_t>(scratchSize) + 1;
constexpr std::int64_t largestSentFromFile = 1 << 20;
#ifdef MSG_MORE
constexpr int moreFlag = MSG_MORE;
#else
constexpr int moreFlag = 0;
#endif

std::string_view bytesOf(const BodySegment& segment) {
  if (const auto* shared = std::get_if<SharedBytes>(&segment)) return *shared->bytes;
  return std::get<std::string>(segment);
}

std::int64_t lengthOf(const BodySegment& segment) {
  if (const auto* region = std::get_if<FileRegion>(&segment)) return region->length;
  return std::ssize(bytesOf(segment));
}

bool copiedWhole(const BodySegment& segment) {
  if (const auto* region = std::get_if<FileRegion>(&segment)) {
    return region->length <= largestCopiedRegion;
  }
  return bytesOf(segment).size() <= largestCopiedBytes;
}

void appendChunkSize(std::string& out, std::size_t size) {
  char line[24];
  char* end = std::to_chars(line, line + sizeof line - 2, size, 16).ptr;
  *end++ = '\r';
  *end++ = '\n';
  out.append(line, end);
}

}  // namespace

AnswerWriter::AnswerWriter(std::string head, const AnswerPlan& plan, Body body)
    : out_(std::move(head)),
      body_(std::move(body)),
      left_(plan.mode == BodyMode::exact ? plan.length.length : INT64_MAX),
      declared_(plan.mode == BodyMode::exact),
      chunked_(plan.mode == BodyMode::chunked),
      bodyEnded_(plan.mode == BodyMode::none) {}

AnswerWriter::AnswerWriter(std::string bytes)
    : out_(std::move(bytes)), left_(0), declared_(false), chunked_(false), bodyEnded_(true) {}

AnswerWriter::~AnswerWriter() { giveBuffer(std::move(out_)); }

AnswerWriter::Progress AnswerWriter::write(Socket& socket) {
  const Progress progress = writeSome(socket);
  blocked_ = progress == Progress::wouldBlock;
  return progress;
}

AnswerWriter::Progress AnswerWriter::writeSome(Socket& socket) {
  for (;;) {
    frameCopied();
    if (bodyEnded_) return flush(socket, 0);
    const Progress progress = writeLong(socket);
    if (progress != Progress::done) return progress;
  }
}

// Copies the segments ahead that are copied whole, up to a long one or the body's end.
void AnswerWriter::frameCopied() {
  const auto& segments = body_.segments();
  while (!bodyEnded_ && pieceLength_ < 0) {
    if (next_ == segments.size() || left_ == 0) return endBody();
    if (!copiedWhole(segments[next_])) return;
    if (!copy(segments[next_])) return cutShort();
    ++next_;
  }
}

// False when the segment is a file that ended early; what it gave is still framed.
bool AnswerWriter::copy(const BodySegment& segment) {
  const std::int64_t want = std::min(lengthOf(segment), left_);
  if (const auto* region = std::get_if<FileRegion>(&segment)) {
    const auto size = static_cast<std::size_t>(want);
    const std::size_t read = readRegion(*region, 0, scratch(), size);
    appendPiece(std::string_view(scratch(), read));
    return read == size;
  }
  appendPiece(bytesOf(segment).substr(0, static_cast<std::size_t>(want)));
  return true;
}

void AnswerWriter::appendPiece(std::string_view data) {
  left_ -= std::ssize(data);
  if (chunked_) appendChunkSize(out_, data.size());
  out_ += data;
  if (chunked_) out_ += "\r\n";
}

void AnswerWriter::endBody() {
  bodyEnded_ = true;
  if (chunked_) out_ += "0\r\n\r\n";
  complete_ = !declared_ || left_ == 0;
}

void AnswerWriter::cutShort() {
  bodyEnded_ = true;
  complete_ = false;
}

// Goes on with the long segment at hand; done once it is all sent or queued, or cut short.
AnswerWriter::Progress AnswerWriter::writeLong(Socket& socket) {
  const BodySegment& segment = body_.segments()[next_];
  if (pieceLength_ < 0) beginLong(segment);
  Progress progress;
  if (const auto* region = std::get_if<FileRegion>(&segment)) {
    const bool fromFile = canSendFromFile() && !chunked_ && pieceLength_ >= smallestSentFromFile &&
                          pieceLength_ <= largestSentFromFile;
    progress = fromFile ? sendFromTheFile(socket, *region) : sendThroughScratch(socket, *region);
  } else {
    progress = sendInPlace(socket, bytesOf(segment));
  }
  if (progress == Progress::done) endLong(segment);
  return progress;
}

// Bytes in memory go as one chunk; a region is framed chunk by chunk as it is read, since a file
// that ends early gives fewer bytes than asked for.
void AnswerWriter::beginLong(const BodySegment& segment) {
  pieceLength_ = std::min(lengthOf(segment), left_);
  taken_ = 0;
  left_ -= pieceLength_;
  const bool inMemory = !std::holds_alternative<FileRegion>(segment);
  if (chunked_ && inMemory) appendChunkSize(out_, static_cast<std::size_t>(pieceLength_));
}

void AnswerWriter::endLong(const BodySegment& segment) {
  const bool inMemory = !std::holds_alternative<FileRegion>(segment);
  if (chunked_ && inMemory) out_ += "\r\n";
  pieceLength_ = -1;
  ++next_;
}

AnswerWriter::Progress AnswerWriter::sendInPlace(Socket& socket, std::string_view bytes) {
  const std::string_view rest = bytes.substr(static_cast<std::size_t>(taken_),
                                             static_cast<std::size_t>(pieceLength_ - taken_));
  Progress progress = Progress::done;
  taken_ += static_cast<std::int64_t>(gatherSend(socket, rest, progress));
  if (progress == Progress::failed) return progress;
  return taken_ == pieceLength_ ? Progress::done : Progress::wouldBlock;
}

// What went before is held back (MSG_MORE) to leave with the file's first bytes.
AnswerWriter::Progress AnswerWriter::sendFromTheFile(Socket& socket, const FileRegion& region) {
  if (const Progress progress = flush(socket, moreFlag); progress != Progress::done) {
    return progress;
  }
  while (taken_ < pieceLength_) {
    asio::error_code error;
    const std::size_t sent = sendFromFile(static_cast<std::intptr_t>(socket.native_handle()),
                                          *region.file, region.offset + taken_,
                                          static_cast<std::size_t>(pieceLength_ - taken_), error);
    if (error == asio::error::would_block) return Progress::wouldBlock;
    if (error) return Progress::failed;
    if (sent == 0) {
      cutShort();
      return Progress::done;
    }
    taken_ += static_cast<std::int64_t>(sent);
  }
  return Progress::done;
}

// Each chunk is sent from the scratch buffer with what is pending before it in one gathering
// write. Other connections of the thread use the scratch buffer while this one waits, so what the
// socket does not take of a chunk is copied, and sent before the next chunk is read.
AnswerWriter::Progress AnswerWriter::sendThroughScratch(Socket& socket, const FileRegion& region) {
  if (backlogged_) {
    if (const Progress progress = flush(socket, 0); progress != Progress::done) return progress;
    backlogged_ = false;
  }
  while (taken_ < pieceLength_) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(pieceLength_ - taken_, static_cast<std::int64_t>(scratchSize)));
    const std::size_t read = readRegion(region, taken_, scratch(), want);
    if (read == 0) {
      cutShort();
      return Progress::done;
    }
    taken_ += static_cast<std::int64_t>(read);
    if (chunked_) appendChunkSize(out_, read);
    const std::string_view chunk(scratch(), read);
    Progress progress = Progress::done;
    const std::size_t sent = gatherSend(socket, chunk, progress);
    if (progress == Progress::failed) return progress;
    if (sent < read) {
      out_.append(chunk.substr(sent));
      backlogged_ = true;
    }
    if (chunked_) out_ += "\r\n";
    if (read < want) {
      cutShort();
      return Progress::done;
    }
    if (backlogged_) return Progress::wouldBlock;
  }
  return Progress::done;
}

AnswerWriter::Progress AnswerWriter::flush(Socket& socket, int flags) {
  const std::size_t pending = out_.size() - sent_;
  if (pending == 0) return Progress::done;
  asio::error_code error;
  const std::size_t sent = socket.send(asio::buffer(out_.data() + sent_, pending), flags, error);
  if (error == asio::error::would_block) return Progress::wouldBlock;
  if (error) return Progress::failed;
  pendingSent(sent);
  return sent_ == out_.size() ? Progress::done : Progress::wouldBlock;
}

// Sends what is pending, then `after`, in one write; the count of `after`'s bytes that went.
std::size_t AnswerWriter::gatherSend(Socket& socket, std::string_view after, Progress& progress) {
  const std::array<asio::const_buffer, 2> both{
      asio::buffer(out_.data() + sent_, out_.size() - sent_), asio::buffer(after)};
  asio::error_code error;
  const std::size_t sent = socket.send(both, 0, error);
  if (error == asio::error::would_block) return 0;
  if (error) {
    progress = Progress::failed;
    return 0;
  }
  return pendingSent(sent);
}

// Counts `sent` bytes against what is pending; the bytes sent beyond it.
std::size_t AnswerWriter::pendingSent(std::size_t sent) {
  const std::size_t pending = out_.size() - sent_;
  if (sent < pending) {
    sent_ += sent;
    return 0;
  }
  out_.clear();
  sent_ = 0;
  return sent - pending;
}

}  // namespace http::net
