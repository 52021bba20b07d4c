#include "platform/com_apartment_windows.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The apartment of the calling thread, as COM itself reports it.
std::string apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  const HRESULT result = CoGetApartmentType(&type, &qualifier);
  if (result == CO_E_NOTINITIALIZED) return "none";
  if (FAILED(result)) return "error " + std::to_string(result);
  if (type == APTTYPE_STA || type == APTTYPE_MAINSTA) return "single";
  if (type == APTTYPE_MTA) return "multi";
  return "other " + std::to_string(type);
}

// Each case on a fresh thread: what it joined first, what the scope finds and leaves behind.
TEST(ComApartment, EntersASingleThreadedApartmentAndLeavesOnlyWhatItEntered) {
  struct Case {
    const char* already;  // nullptr: outside COM
    DWORD model;
    bool entered;
    const char* inside;
    const char* after;
  };
  const Case cases[] = {
      {nullptr, 0, true, "single", "none"},
      // Entered once more, so leaving keeps the thread's own membership.
      {"single", COINIT_APARTMENTTHREADED, true, "single", "single"},
      // The other kind refuses; leaving anyway would end the thread's own membership.
      {"multi", COINIT_MULTITHREADED, false, "multi", "multi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.already != nullptr ? c.already : "outside");
    std::thread([&c] {
      if (c.already != nullptr) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, c.model)));
      }
      {
        const platform::ComApartment scope;
        EXPECT_EQ(scope.entered(), c.entered);
        EXPECT_EQ(apartment(), c.inside);
      }
      EXPECT_EQ(apartment(), c.after);
      if (c.already != nullptr) CoUninitialize();
      EXPECT_EQ(apartment(), "none");
    }).join();
  }
}

}  // namespace
