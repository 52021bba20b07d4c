// The calling thread's place in a single-threaded COM apartment for one scope, as shell calls that
// may hand their work to a handler activated through COM require (Windows builds only).
#pragma once

namespace platform {

class ComApartment {
 public:
  // Enters with apartment threading and OLE1 DDE disabled; a thread already in such an apartment
  // only enters it once more. A thread in the multithreaded apartment, or a system whose ole32.dll
  // cannot be bound, stays as it is.
  ComApartment();
  // Leaves again, only when entering succeeded.
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

}  // namespace platform
