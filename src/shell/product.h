// The product's own texts.
#pragma once

namespace shell {

inline constexpr const char* appTitle = "Ostrel GM Counter";
// The version comes from the build (the project version).
inline constexpr const char* appVersionTitle = "Ostrel GM Counter " OSTREL_GMC_VERSION;
// The name the desktop knows the program by: its desktop entry, its icon and its windows' class.
inline constexpr const char* programName = "ostrel-gmc";

}  // namespace shell
