// The single-instance probe and the local address it shares with the listener.
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

inline constexpr const char* serverHost = "127.0.0.1";
inline constexpr std::uint16_t serverPort = 8012;

// "127.0.0.1:8012"
std::string listenAddress();

// True when something accepts a TCP connection on the listen address within 200 ms.
bool portOpen();

}  // namespace launcher
