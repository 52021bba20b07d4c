#include "http/answer_framing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <span>
#include <vector>

#include "http/field_syntax.h"
#include "http/sniff.h"
#include "http/status_text.h"
#include "platform/ascii.h"

namespace http {
namespace {

// The handler's fields by reference: the head is written from them without copying any.
using FieldList = std::vector<const Field*>;

void removeField(FieldList& fields, std::string_view name) {
  std::erase_if(fields, [&](const Field* f) { return platform::equalsIgnoreCase(f->name, name); });
}

const Field* findField(const FieldList& fields, std::string_view name) {
  for (const Field* f : fields) {
    if (platform::equalsIgnoreCase(f->name, name)) return f;
  }
  return nullptr;
}

// Stable, and cheaper than a general sort for the handful of fields an answer has.
void sortByName(FieldList& fields) {
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const Field* moving = fields[i];
    std::size_t at = i;
    for (; at > 0 && moving->name < fields[at - 1]->name; --at) fields[at] = fields[at - 1];
    fields[at] = moving;
  }
}

struct Line {
  std::string_view name;
  std::string_view value;
};

std::size_t lineSize(const Line& line) { return line.name.size() + line.value.size() + 4; }

std::string_view digitsOf(std::int64_t value, std::span<char, 24> buffer) {
  const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// Fills a head whose length was counted beforehand, so that it takes one allocation.
class HeadWriter {
 public:
  explicit HeadWriter(char* at) : at_(at) {}
  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void line(const Line& line) {
    putSafe(line.name);
    put(": ");
    putSafe(line.value);
    put("\r\n");
  }

 private:
  // A line break in a field would let a value forge further fields.
  void putSafe(std::string_view text) {
    char* start = at_;
    put(text);
    if (text.find('\r') == std::string_view::npos && text.find('\n') == std::string_view::npos) {
      return;
    }
    std::replace_if(
        start, at_, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  }

  char* at_;
};

struct ServerFields {
  bool date = false;
  std::int64_t contentLength = -1;
  std::string contentType;
  std::string_view connection;
  bool chunked = false;
};

// `bodyRoom` is kept free behind the head for a small body that leaves in the same write.
std::string render(int status, const Exchange& exchange, FieldList fields, const ServerFields& own,
                   std::string_view date, std::size_t bodyRoom) {
  sortByName(fields);
  std::array<char, 24> codeDigits;
  std::array<char, 24> lengthDigits;
  const std::string_view version = exchange.version.atLeast11() ? "HTTP/1.1 " : "HTTP/1.0 ";
  const std::string_view code = digitsOf(status, codeDigits);
  const std::string reason = reasonPhrase(status);
  std::array<Line, 5> added;
  std::size_t count = 0;
  if (own.date) added[count++] = {"Date", date};
  if (own.contentLength >= 0) {
    added[count++] = {"Content-Length", digitsOf(own.contentLength, lengthDigits)};
  }
  if (!own.contentType.empty()) added[count++] = {"Content-Type", own.contentType};
  if (!own.connection.empty()) added[count++] = {"Connection", own.connection};
  if (own.chunked) added[count++] = {"Transfer-Encoding", "chunked"};

  std::size_t size = version.size() + code.size() + 1 + reason.size() + 2 + 2;
  for (const Field* field : fields) size += lineSize({field->name, field->value});
  for (std::size_t i = 0; i < count; ++i) size += lineSize(added[i]);
  std::string out;
  out.reserve(size + bodyRoom);
  out.resize(size);
  HeadWriter writer(out.data());
  writer.put(version);
  writer.put(code);
  writer.put(" ");
  writer.put(reason);
  writer.put("\r\n");
  for (const Field* field : fields) writer.line({field->name, field->value});
  for (std::size_t i = 0; i < count; ++i) writer.line(added[i]);
  writer.put("\r\n");
  return out;
}

}  // namespace

Exchange exchangeFor(const Request& request) {
  Exchange exchange;
  exchange.head = request.method == "HEAD";
  exchange.version = request.version;
  // Every "Connection" line counts: repeated lines form one list.
  bool keepAlive = false;
  for (const Field& field : request.headers) {
    if (!platform::equalsIgnoreCase(field.name, "Connection")) continue;
    exchange.wantsClose = exchange.wantsClose || hasToken(field.value, "close");
    keepAlive = keepAlive || hasToken(field.value, "keep-alive");
  }
  exchange.wantsKeepAlive10 = !exchange.version.atLeast11() && keepAlive;
  return exchange;
}

LengthDecision decideLength(const Answer& answer, const Exchange& exchange) {
  if (!bodyAllowedForStatus(answer.status)) return {};
  if (const std::string* declared = answer.fields.find("Content-Length")) {
    if (auto length = platform::parseDecimal(trimBlanks(*declared))) return {*length, true};
  }
  const std::int64_t size = answer.body.size();
  if (!answer.fields.has("Transfer-Encoding") && size <= static_cast<std::int64_t>(holdBackBytes) &&
      (!exchange.head || size > 0)) {
    return {size, false};
  }
  return {};
}

BodyMode decideBodyMode(const Answer& answer, const Exchange& exchange, std::int64_t length) {
  if (exchange.head || !bodyAllowedForStatus(answer.status)) return BodyMode::none;
  if (length >= 0) return BodyMode::exact;
  const std::string* encoding = answer.fields.find("Transfer-Encoding");
  const bool identity =
      encoding != nullptr && platform::equalsIgnoreCase(trimBlanks(*encoding), "identity");
  return exchange.version.atLeast11() && !identity ? BodyMode::chunked : BodyMode::untilClose;
}

ConnectionDecision decideConnection(const Answer& answer, const Exchange& exchange,
                                    const LengthDecision& length, BodyMode mode) {
  const std::string* handlerField = answer.fields.find("Connection");
  const bool handlerCloses = handlerField != nullptr && hasToken(*handlerField, "close");
  bool close = exchange.mustClose || exchange.wantsClose || exchange.bodyTooLarge ||
               answer.closeConnection || handlerCloses || mode == BodyMode::untilClose;
  bool keepAlive10 = false;
  if (!exchange.version.atLeast11()) {
    const bool delimited =
        exchange.head || length.length >= 0 || !bodyAllowedForStatus(answer.status);
    keepAlive10 = !close && exchange.wantsKeepAlive10 && delimited;
    close = !keepAlive10;
  }
  ConnectionDecision decision;
  decision.close = close;
  if (close && !handlerCloses) {
    decision.dropHandlerField = true;
    if (exchange.version.atLeast11() || exchange.bodyTooLarge) decision.field = "close";
  } else if (keepAlive10 && handlerField == nullptr) {
    decision.field = "keep-alive";
  }
  return decision;
}

AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange) {
  AnswerPlan plan;
  plan.length = decideLength(answer, exchange);
  plan.mode = decideBodyMode(answer, exchange, plan.length.length);
  plan.connection = decideConnection(answer, exchange, plan.length, plan.mode);
  return plan;
}

bool mightSniff(const Answer& answer) {
  return bodyAllowedForStatus(answer.status) && !answer.fields.has("Content-Type");
}

std::string renderHead(const Answer& answer, const Exchange& exchange, const AnswerPlan& plan,
                       std::string_view date, std::string_view bodyStart) {
  FieldList fields;
  fields.reserve(answer.fields.all().size());
  for (const Field& field : answer.fields.all()) fields.push_back(&field);
  ServerFields own;
  const int status = answer.status;
  if (bodyAllowedForStatus(status)) {
    const std::string* encoding = answer.fields.find("Content-Encoding");
    const bool encoded = encoding != nullptr && !encoding->empty();
    if (!encoded && !answer.fields.has("Transfer-Encoding") && !answer.fields.has("Content-Type") &&
        !bodyStart.empty()) {
      own.contentType = sniffContentType(bodyStart.substr(0, sniffBytes));
    }
    // Without a valid length of the handler's, its Content-Length field is not one.
    if (!plan.length.declared) {
      removeField(fields, "Content-Length");
      own.contentLength = plan.length.length;
    }
    if (plan.mode != BodyMode::none) removeField(fields, "Transfer-Encoding");
  } else {
    if (status == 304) removeField(fields, "Content-Type");
    removeField(fields, "Content-Length");
    removeField(fields, "Transfer-Encoding");
  }
  own.chunked = plan.mode == BodyMode::chunked;
  if (plan.connection.dropHandlerField) removeField(fields, "Connection");
  own.connection = plan.connection.field;
  own.date = findField(fields, "Date") == nullptr;
  const bool smallBody = plan.mode == BodyMode::exact &&
                         plan.length.length <= static_cast<std::int64_t>(holdBackBytes);
  const std::size_t bodyRoom = smallBody ? static_cast<std::size_t>(plan.length.length) : 0;
  return render(status, exchange, std::move(fields), own, date, bodyRoom);
}

}  // namespace http
