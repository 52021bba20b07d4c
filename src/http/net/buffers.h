// Buffers of a serving thread: the scratch buffer that received and file bytes pass through, and a
// few spare strings that the connections' input and the answers' output take their room from, so
// that neither is allocated per request and an idle connection holds none.
#pragma once

#include <cstddef>
#include <string>

namespace http::net {

inline constexpr std::size_t scratchSize = 262144;

// Valid only between a read into it and the copy or send that follows, without waiting between:
// the thread's other connections use it too.
char* scratch();

// An empty string with the room of one given back before, if the thread has one.
std::string takeBuffer();
// Keeps the string's room for a later takeBuffer on this thread, up to a few of a modest size.
void giveBuffer(std::string&& buffer);

}  // namespace http::net
