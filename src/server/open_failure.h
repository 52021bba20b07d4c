// How a failure to open or inspect a mapped path is answered.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/result.h"

namespace server {

struct FailureAnswer {
  int status;
  std::string_view message;
};

inline constexpr FailureAnswer notFoundAnswer{404, "404 page not found"};
inline constexpr FailureAnswer forbiddenAnswer{403, "403 Forbidden"};
inline constexpr FailureAnswer internalErrorAnswer{500, "500 Internal Server Error"};

using PathStatus = std::function<platform::Result<platform::FileInfo>(const std::string&)>;

// A failed attribute read: 404, 403, or 500 for any other kind.
FailureAnswer infoFailureAnswer(const platform::Error& error);

// A failed open: 404 or 403 by kind; otherwise each prefix of `fullPath` is inspected in turn, and
// a file standing where a folder belongs makes it 404, while an unreadable prefix or none makes it
// 500.
FailureAnswer openFailureAnswer(const platform::Error& error, const std::string& fullPath,
                                const PathStatus& statusOf = platform::pathInfo,
                                platform::PathStyle style = platform::nativePathStyle);

}  // namespace server
