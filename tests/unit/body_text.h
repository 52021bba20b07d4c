// The bytes a connection sends for an answer body, for tests that look at whole bodies.
#pragma once

#include <string>
#include <variant>

#include "http/body.h"

namespace testsupport {

// Shared bytes count as their own; file regions are read from their files; a region the file cannot
// fill gives what it holds.
inline std::string bodyText(const http::Body& body) {
  std::string text;
  for (const http::BodySegment& segment : body.segments()) {
    if (const auto* bytes = std::get_if<std::string>(&segment)) {
      text += *bytes;
      continue;
    }
    if (const auto* shared = std::get_if<http::SharedBytes>(&segment)) {
      text += *shared->bytes;
      continue;
    }
    const auto& region = std::get<http::FileRegion>(segment);
    std::string bytes(static_cast<std::size_t>(region.length), '\0');
    auto count = region.file->readAt(region.offset, bytes.data(), bytes.size());
    if (count.ok()) text += bytes.substr(0, *count);
  }
  return text;
}

// A body as text, each file region written as {offset,length}.
inline std::string bodyLayout(const http::Body& body) {
  std::string text;
  for (const http::BodySegment& segment : body.segments()) {
    if (const auto* bytes = std::get_if<std::string>(&segment)) {
      text += *bytes;
    } else {
      const auto& region = std::get<http::FileRegion>(segment);
      text.append("{").append(std::to_string(region.offset)).append(",");
      text.append(std::to_string(region.length)).append("}");
    }
  }
  return text;
}

}  // namespace testsupport
