// Entry points of Windows system libraries, bound by name at run time (Windows builds only).
#pragma once

namespace platform {

using Procedure = void (*)();

// The named procedure from a library in the system directory, or nullptr when either is missing.
// The library is never unloaded; callers keep the result in a function-local static to bind it
// once.
Procedure systemProcedure(const wchar_t* library, const char* name);

}  // namespace platform
