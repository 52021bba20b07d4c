#include "server/file_answer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "http/sniff.h"
#include "http/sniff_read.h"
#include "server/conditions.h"
#include "server/content_types.h"
#include "server/ranges.h"
#include "server/static_answers.h"

namespace server {
namespace {

std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Sniffing reads at offsets, so the file needs no rewinding after it.
void chooseContentType(http::Answer& answer, std::shared_ptr<const platform::File> file,
                       std::int64_t size, std::string_view name) {
  if (answer.fields.has("Content-Type")) return;
  const std::string_view extension = extensionOf(name);
  if (!extension.empty()) {
    // The process's table lives as long as the program.
    if (std::optional<std::string_view> type = contentTypeTable().find(extension)) {
      answer.fields.setFixed("Content-Type", *type);
      return;
    }
  }
  const http::Body whole(http::FileRegion{std::move(file), 0, size});
  answer.fields.set("Content-Type", http::sniffContentType(http::readSniffBytes(whole)));
}

}  // namespace

void sendFile(http::Answer& answer, const http::Request& request,
              std::shared_ptr<const platform::File> file, const platform::FileInfo& info,
              std::string_view name) {
  if (info.modifiedNs != 0) answer.fields.set("Last-Modified", lastModified(info.modifiedNs));
  const ConditionOutcome conditions = evaluateConditions(request, info.modifiedNs);
  if (conditions.result == Precondition::notModified) return sendNotModified(answer);
  if (conditions.result == Precondition::failed) {
    answer.status = 412;
    return;
  }
  chooseContentType(answer, file, info.size, name);
  const RangeDecision decision = parseRanges(conditions.range, info.size);
  if (!applyRanges(answer, decision, info.size, std::move(file)).ok()) {
    sendError(answer, internalErrorAnswer);
  }
}

}  // namespace server
