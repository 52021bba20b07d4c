// The product's own texts.
#pragma once

namespace shell {

inline constexpr const char* appTitle = "Ostrel GM Counter";
inline constexpr const char* appVersionTitle = "Ostrel GM Counter 1.0.0";

}  // namespace shell
