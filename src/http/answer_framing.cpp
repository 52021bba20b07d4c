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

namespace http {
namespace {

bool parseDeclaredLength(std::string_view text, std::int64_t& value) {
  text = trimBlanks(text);
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > (INT64_MAX - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The handler's fields by reference: the head is written from them without copying any.
using FieldList = std::vector<const Field*>;

void removeField(FieldList& fields, std::string_view name) {
  std::erase_if(fields, [&](const Field* f) { return sameFieldName(f->name, name); });
}

const Field* findField(const FieldList& fields, std::string_view name) {
  for (const Field* f : fields) {
    if (sameFieldName(f->name, name)) return f;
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
  std::string connection;
  bool chunked = false;
};

// `bodyRoom` is kept free behind the head for a small body that leaves in the same write.
std::string render(int status, const Exchange& exchange, FieldList fields, const ServerFields& own,
                   std::string_view date, std::size_t bodyRoom) {
  sortByName(fields);
  std::array<char, 24> codeDigits;
  std::array<char, 24> lengthDigits;
  const std::string_view version = exchange.atLeast11() ? "HTTP/1.1 " : "HTTP/1.0 ";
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
  exchange.versionMajor = request.versionMajor;
  exchange.versionMinor = request.versionMinor;
  // Every "Connection" line counts: repeated lines form one list.
  bool keepAlive = false;
  for (const Field& field : request.headers) {
    if (!sameFieldName(field.name, "Connection")) continue;
    exchange.wantsClose = exchange.wantsClose || hasToken(field.value, "close");
    keepAlive = keepAlive || hasToken(field.value, "keep-alive");
  }
  exchange.wantsKeepAlive10 = !exchange.atLeast11() && keepAlive;
  return exchange;
}

bool mightSniff(const Answer& answer) {
  return bodyAllowedForStatus(answer.status) && !answer.fields.has("Content-Type");
}

AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange, std::string_view date,
                      std::string_view bodyStart) {
  FieldList fields;
  fields.reserve(answer.fields.all().size());
  for (const Field& field : answer.fields.all()) fields.push_back(&field);
  ServerFields own;
  AnswerPlan plan;
  const int status = answer.status;
  const bool bodyAllowed = bodyAllowedForStatus(status);

  std::int64_t length = -1;
  if (const Field* declared = findField(fields, "Content-Length")) {
    if (!parseDeclaredLength(declared->value, length)) {
      length = -1;
      removeField(fields, "Content-Length");
    }
  }
  const Field* encodingField = findField(fields, "Transfer-Encoding");
  const bool hasEncoding = encodingField != nullptr;
  const bool identity =
      hasEncoding && equalsIgnoreCase(trimBlanks(encodingField->value), "identity");

  if (length < 0 && !hasEncoding && bodyAllowed &&
      answer.body.size() <= static_cast<std::int64_t>(holdBackBytes) &&
      (!exchange.head || !answer.body.empty())) {
    length = answer.body.size();
    own.contentLength = length;
  }

  if (bodyAllowed) {
    const std::string* encoding = answer.fields.find("Content-Encoding");
    bool encoded = encoding != nullptr && !encoding->empty();
    if (!encoded && !hasEncoding && !findField(fields, "Content-Type") && !bodyStart.empty()) {
      own.contentType = sniffContentType(bodyStart.substr(0, sniffBytes));
    }
  } else {
    if (status == 304) removeField(fields, "Content-Type");
    removeField(fields, "Content-Length");
    removeField(fields, "Transfer-Encoding");
    own.contentLength = -1;
    length = -1;
  }

  const Field* connection = findField(fields, "Connection");
  const bool hasConnection = connection != nullptr;
  const bool handlerCloses = hasConnection && hasToken(connection->value, "close");
  bool close = exchange.mustClose || exchange.wantsClose || exchange.bodyTooLarge ||
               answer.closeConnection || handlerCloses;
  bool keepAlive10 = false;
  if (!exchange.atLeast11()) {
    bool delimited = exchange.head || length >= 0 || !bodyAllowed;
    keepAlive10 = !close && exchange.wantsKeepAlive10 && delimited;
    if (!keepAlive10) close = true;
  }

  if (exchange.head || !bodyAllowed) {
    plan.mode = BodyMode::none;
  } else if (length >= 0) {
    plan.mode = BodyMode::exact;
    plan.length = length;
    removeField(fields, "Transfer-Encoding");
  } else if (exchange.atLeast11() && !identity) {
    plan.mode = BodyMode::chunked;
    own.chunked = true;
    removeField(fields, "Transfer-Encoding");
  } else {
    plan.mode = BodyMode::untilClose;
    close = true;
    removeField(fields, "Transfer-Encoding");
  }

  if (close && !handlerCloses) {
    removeField(fields, "Connection");
    if (exchange.atLeast11() || exchange.bodyTooLarge) own.connection = "close";
  } else if (keepAlive10 && !hasConnection) {
    own.connection = "keep-alive";
  }
  own.date = findField(fields, "Date") == nullptr;
  plan.closeAfter = close;
  const bool smallBody =
      plan.mode == BodyMode::exact && plan.length <= static_cast<std::int64_t>(holdBackBytes);
  const std::size_t bodyRoom = smallBody ? static_cast<std::size_t>(plan.length) : 0;
  plan.head = render(status, exchange, std::move(fields), own, date, bodyRoom);
  return plan;
}

}  // namespace http
