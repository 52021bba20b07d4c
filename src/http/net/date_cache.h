// The Date field's text, formatted once per second per thread.
#pragma once

#include <string>

namespace http::net {

const std::string& currentHttpDate();

}  // namespace http::net
