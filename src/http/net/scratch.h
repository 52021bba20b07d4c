// A buffer per serving thread that received and file bytes pass through, so that no buffer is
// zeroed or allocated per read and no idle connection holds one.
#pragma once

#include <cstddef>

namespace http::net {

inline constexpr std::size_t scratchSize = 262144;

// Valid only between a read into it and the copy or send that follows, without waiting between:
// the thread's other connections use it too.
char* scratch();

}  // namespace http::net
