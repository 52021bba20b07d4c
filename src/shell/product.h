// The product's own texts.
#pragma once

namespace shell {

inline constexpr const char* appTitle = "Ostrel GM Counter";
// The version comes from the build (the project version).
inline constexpr const char* appVersionTitle = "Ostrel GM Counter " OSTREL_GMC_VERSION;

}  // namespace shell
