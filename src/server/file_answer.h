// The answer for one opened file: validators, content type, ranges and the streamed body.
#pragma once

#include <memory>
#include <string_view>

#include "http/message.h"
#include "platform/files.h"

namespace server {

// `name` is the file's name as the request spelled it; its extension chooses the type.
void sendFile(http::Answer& answer, const http::Request& request,
              std::shared_ptr<const platform::File> file, const platform::FileInfo& info,
              std::string_view name);

}  // namespace server
