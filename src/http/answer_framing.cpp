#include "http/answer_framing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "http/field_syntax.h"
#include "http/status_text.h"
#include "platform/ascii.h"

namespace http {
namespace {

// The handler's fields that framing looks at.
enum class Framed {
  connection,
  contentType,
  contentLength,
  contentEncoding,
  transferEncoding,
  date
};
constexpr std::size_t framedCount = 6;
// The index of a name that framing does not look at.
constexpr std::size_t notFramed = framedCount;

// Handlers spell names in their canonical form, which a compare of fixed length finds at once; the
// case-blind compare catches any other spelling.
bool isName(std::string_view name, std::string_view canonical) {
  return name == canonical || platform::equalsIgnoreCase(name, canonical);
}

constexpr std::size_t index(Framed framed) { return static_cast<std::size_t>(framed); }

// Names of different length are told apart without a comparison.
std::size_t framedField(std::string_view name) {
  switch (name.size()) {
    case 4:
      return isName(name, "Date") ? index(Framed::date) : notFramed;
    case 10:
      return isName(name, "Connection") ? index(Framed::connection) : notFramed;
    case 12:
      return isName(name, "Content-Type") ? index(Framed::contentType) : notFramed;
    case 14:
      return isName(name, "Content-Length") ? index(Framed::contentLength) : notFramed;
    case 16:
      return isName(name, "Content-Encoding") ? index(Framed::contentEncoding) : notFramed;
    case 17:
      return isName(name, "Transfer-Encoding") ? index(Framed::transferEncoding) : notFramed;
    default:
      return notFramed;
  }
}

// The FramingField bit of each framed field that the plan may leave out, 0 for the others.
constexpr unsigned droppableBits[framedCount + 1] = {FramingField::connection,
                                                     FramingField::contentType,
                                                     FramingField::contentLength,
                                                     0,
                                                     FramingField::transferEncoding,
                                                     0,
                                                     0};

// The values of the framed fields, found in one pass over the handler's, which hold one field per
// name.
struct FramingFields {
  explicit FramingFields(const Fields& fields) {
    for (const Field field : fields) {
      const std::size_t framed = framedField(field.name);
      if (framed == notFramed) continue;
      values[framed] = field.value;
      present |= 1u << framed;
    }
  }
  const std::string_view* operator[](Framed framed) const {
    return (present & (1u << index(framed))) != 0 ? &values[index(framed)] : nullptr;
  }
  // The FramingField bits of the fields the handler set.
  unsigned presentBits() const {
    unsigned bits = 0;
    for (std::size_t framed = 0; framed < framedCount; ++framed) {
      if ((present & (1u << framed)) != 0) bits |= droppableBits[framed];
    }
    return bits;
  }

  std::string_view values[framedCount] = {};
  unsigned present = 0;
};

LengthDecision lengthFor(const Answer& answer, const FramingFields& found, bool bodyAllowed,
                         const Exchange& exchange) {
  if (!bodyAllowed) return {};
  if (found[Framed::contentLength]) {
    if (auto length = platform::parseDecimal(trimBlanks(*found[Framed::contentLength]))) {
      return {*length, true};
    }
  }
  const std::int64_t size = answer.body.size();
  if (!found[Framed::transferEncoding] && size <= static_cast<std::int64_t>(largestMeasuredBody) &&
      (!exchange.head || size > 0)) {
    return {size, false};
  }
  return {};
}

BodyMode modeFor(const FramingFields& found, bool bodyAllowed, const Exchange& exchange,
                 std::int64_t length) {
  if (exchange.head || !bodyAllowed) return BodyMode::none;
  if (length >= 0) return BodyMode::exact;
  const bool identity =
      found[Framed::transferEncoding] != nullptr &&
      platform::equalsIgnoreCase(trimBlanks(*found[Framed::transferEncoding]), "identity");
  return exchange.version.atLeast11() && !identity ? BodyMode::chunked : BodyMode::untilClose;
}

ConnectionDecision connectionFor(const Answer& answer, const FramingFields& found, bool bodyAllowed,
                                 const Exchange& exchange, const LengthDecision& length,
                                 BodyMode mode) {
  const bool handlerCloses =
      found[Framed::connection] != nullptr && hasToken(*found[Framed::connection], "close");
  bool close = exchange.mustClose || exchange.wantsClose || exchange.bodyTooLarge ||
               answer.closeConnection || handlerCloses || mode == BodyMode::untilClose;
  bool keepAlive10 = false;
  if (!exchange.version.atLeast11()) {
    const bool delimited = exchange.head || length.length >= 0 || !bodyAllowed;
    keepAlive10 = !close && exchange.wantsKeepAlive10 && delimited;
    close = !keepAlive10;
  }
  ConnectionDecision decision;
  decision.close = close;
  decision.linger = close && exchange.bodyUnread;
  if (close && !handlerCloses) {
    decision.dropHandlerField = true;
    if (exchange.version.atLeast11() || exchange.bodyTooLarge) decision.field = "close";
  } else if (keepAlive10 && found[Framed::connection] == nullptr) {
    decision.field = "keep-alive";
  }
  return decision;
}

unsigned droppedFields(const AnswerPlan& plan, int status) {
  unsigned dropped = plan.connection.dropHandlerField ? FramingField::connection : 0;
  if (!plan.bodyAllowed) {
    dropped |= FramingField::contentLength | FramingField::transferEncoding;
    if (status == 304) dropped |= FramingField::contentType;
    return dropped;
  }
  // Without a valid length of the handler's, its Content-Length field is not one.
  if (!plan.length.declared) dropped |= FramingField::contentLength;
  if (plan.mode != BodyMode::none) dropped |= FramingField::transferEncoding;
  return dropped;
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

// Fills a head whose length was counted beforehand. Fields hold no line break (fields.h), and
// neither do the server's own.
class HeadWriter {
 public:
  explicit HeadWriter(char* at) : at_(at) {}
  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void line(const Line& line) {
    put(line.name);
    at_[0] = ':';
    at_[1] = ' ';
    at_ += 2;
    put(line.value);
    at_[0] = '\r';
    at_[1] = '\n';
    at_ += 2;
  }

 private:
  char* at_;
};

bool kept(const Field& field, unsigned dropped) {
  return dropped == 0 || (droppableBits[framedField(field.name)] & dropped) == 0;
}

}  // namespace

AnswerPlan planAnswer(const Answer& answer, const Exchange& exchange) {
  const FramingFields found(answer.fields);
  AnswerPlan plan;
  plan.bodyAllowed = bodyAllowedForStatus(answer.status);
  plan.length = lengthFor(answer, found, plan.bodyAllowed, exchange);
  plan.mode = modeFor(found, plan.bodyAllowed, exchange, plan.length.length);
  plan.connection =
      connectionFor(answer, found, plan.bodyAllowed, exchange, plan.length, plan.mode);
  const bool encoded =
      found[Framed::contentEncoding] != nullptr && !found[Framed::contentEncoding]->empty();
  plan.sniff = plan.bodyAllowed && !found[Framed::contentType] && !encoded &&
               !found[Framed::transferEncoding];
  plan.addDate = !found[Framed::date];
  plan.dropped = droppedFields(plan, answer.status) & found.presentBits();
  return plan;
}

bool closesConnection(const Answer& answer, const Exchange& exchange) {
  const FramingFields found(answer.fields);
  const bool bodyAllowed = bodyAllowedForStatus(answer.status);
  const LengthDecision length = lengthFor(answer, found, bodyAllowed, exchange);
  const BodyMode mode = modeFor(found, bodyAllowed, exchange, length.length);
  return connectionFor(answer, found, bodyAllowed, exchange, length, mode).close;
}

void renderHead(const Answer& answer, const Exchange& exchange, const AnswerPlan& plan,
                std::string_view date, std::string_view sniffedType, std::string& out) {
  std::array<char, 24> codeDigits;
  std::array<char, 24> lengthDigits;
  const std::string_view version = exchange.version.atLeast11() ? "HTTP/1.1 " : "HTTP/1.0 ";
  const std::string_view code = digitsOf(answer.status, codeDigits);
  std::string unlisted;
  std::string_view reason = standardReasonPhrase(answer.status);
  if (reason.empty()) reason = unlisted = reasonPhrase(answer.status);
  std::array<Line, 5> added;
  std::size_t count = 0;
  if (plan.addDate) added[count++] = {"Date", date};
  if (plan.bodyAllowed && !plan.length.declared && plan.length.length >= 0) {
    added[count++] = {"Content-Length", digitsOf(plan.length.length, lengthDigits)};
  }
  if (plan.sniff && !sniffedType.empty()) added[count++] = {"Content-Type", sniffedType};
  if (!plan.connection.field.empty()) added[count++] = {"Connection", plan.connection.field};
  if (plan.mode == BodyMode::chunked) added[count++] = {"Transfer-Encoding", "chunked"};

  std::size_t size = version.size() + code.size() + 1 + reason.size() + 2 + 2;
  for (const Field field : answer.fields) {
    if (kept(field, plan.dropped)) size += lineSize({field.name, field.value});
  }
  for (std::size_t i = 0; i < count; ++i) size += lineSize(added[i]);
  const bool smallBody = plan.mode == BodyMode::exact &&
                         plan.length.length <= static_cast<std::int64_t>(largestMeasuredBody);
  const std::size_t start = out.size();
  out.reserve(start + size + (smallBody ? static_cast<std::size_t>(plan.length.length) : 0));
  out.resize(start + size);
  HeadWriter writer(out.data() + start);
  writer.put(version);
  writer.put(code);
  writer.put(" ");
  writer.put(reason);
  writer.put("\r\n");
  for (const Field field : answer.fields) {
    if (kept(field, plan.dropped)) writer.line({field.name, field.value});
  }
  for (std::size_t i = 0; i < count; ++i) writer.line(added[i]);
  writer.put("\r\n");
}

}  // namespace http
