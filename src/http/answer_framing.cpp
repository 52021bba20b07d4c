#include "http/answer_framing.h"

#include <algorithm>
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

void removeField(std::vector<Field>& fields, std::string_view name) {
  std::erase_if(fields, [&](const Field& f) { return sameFieldName(f.name, name); });
}

const Field* findField(const std::vector<Field>& fields, std::string_view name) {
  for (const Field& f : fields) {
    if (sameFieldName(f.name, name)) return &f;
  }
  return nullptr;
}

// A line break in a field would let a value forge further fields.
void appendSafe(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
}

void appendField(std::string& out, std::string_view name, std::string_view value) {
  appendSafe(out, name);
  out += ": ";
  appendSafe(out, value);
  out += "\r\n";
}

struct ServerFields {
  bool date = false;
  std::int64_t contentLength = -1;
  std::string contentType;
  std::string connection;
  bool chunked = false;
};

std::string render(int status, const Exchange& exchange, std::vector<Field> fields,
                   const ServerFields& own, std::string_view date) {
  std::stable_sort(fields.begin(), fields.end(),
                   [](const Field& a, const Field& b) { return a.name < b.name; });
  std::string out = exchange.atLeast11() ? "HTTP/1.1 " : "HTTP/1.0 ";
  out += std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  for (const Field& field : fields) appendField(out, field.name, field.value);
  if (own.date) appendField(out, "Date", date);
  if (own.contentLength >= 0) appendField(out, "Content-Length", std::to_string(own.contentLength));
  if (!own.contentType.empty()) appendField(out, "Content-Type", own.contentType);
  if (!own.connection.empty()) appendField(out, "Connection", own.connection);
  if (own.chunked) appendField(out, "Transfer-Encoding", "chunked");
  out += "\r\n";
  return out;
}

}  // namespace

Exchange exchangeFor(const Request& request) {
  Exchange exchange;
  exchange.head = request.method == "HEAD";
  exchange.versionMajor = request.versionMajor;
  exchange.versionMinor = request.versionMinor;
  std::string_view connection = request.header("Connection");
  exchange.wantsClose = hasToken(connection, "close");
  exchange.wantsKeepAlive10 = !exchange.atLeast11() && hasToken(connection, "keep-alive");
  return exchange;
}

bool mightSniff(const Answer& answer) {
  return bodyAllowedForStatus(answer.status) && !answer.fields.has("Content-Type");
}

AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange, std::string_view date,
                      std::string_view bodyStart) {
  std::vector<Field> fields = answer.fields.all();
  ServerFields own;
  AnswerPlan plan;
  const int status = answer.status;
  const bool bodyAllowed = bodyAllowedForStatus(status);
  const bool inMemory = !answer.file;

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

  if (length < 0 && !hasEncoding && bodyAllowed && inMemory &&
      answer.body.size() <= holdBackBytes && (!exchange.head || !answer.body.empty())) {
    length = static_cast<std::int64_t>(answer.body.size());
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
  plan.head = render(status, exchange, std::move(fields), own, date);
  return plan;
}

}  // namespace http
