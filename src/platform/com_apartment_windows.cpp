// CoInitializeEx and CoUninitialize from ole32.dll, bound at run time from the system directory.
#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

#include "platform/com_apartment_windows.h"
#include "platform/system_library_windows.h"

namespace platform {
namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeFunction = void(WINAPI*)();

CoInitializeExFunction coInitializeEx() {
  static const auto bound =
      reinterpret_cast<CoInitializeExFunction>(systemProcedure(L"ole32.dll", "CoInitializeEx"));
  return bound;
}

CoUninitializeFunction coUninitialize() {
  static const auto bound =
      reinterpret_cast<CoUninitializeFunction>(systemProcedure(L"ole32.dll", "CoUninitialize"));
  return bound;
}

}  // namespace

ComApartment::ComApartment() {
  const CoInitializeExFunction initialize = coInitializeEx();
  // Without the way out, the thread is better left outside.
  if (initialize == nullptr || coUninitialize() == nullptr) return;
  entered_ = SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

ComApartment::~ComApartment() {
  if (entered_) coUninitialize()();
}

}  // namespace platform
