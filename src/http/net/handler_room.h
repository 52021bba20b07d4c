// Room inside an object for the one handler it has pending at a time, so that the handler costs
// no allocation and no block of its own. A handler too large for the room, or one that comes while
// the room is taken, gets memory of its own size.
#pragma once

#include <cstddef>
#include <new>

namespace http::net {

template <std::size_t Size>
class HandlerRoom {
 public:
  HandlerRoom() = default;
  HandlerRoom(const HandlerRoom&) = delete;
  HandlerRoom& operator=(const HandlerRoom&) = delete;

  void* take(std::size_t size) {
    if (size > Size || taken_) return ::operator new(size);
    taken_ = true;
    return bytes_;
  }
  void give(void* memory) {
    if (memory == bytes_) {
      taken_ = false;
    } else {
      ::operator delete(memory);
    }
  }

 private:
  alignas(std::max_align_t) unsigned char bytes_[Size];
  bool taken_ = false;
};

// The allocator that a handler is bound to so that it lives in the room.
template <typename T, std::size_t Size>
struct InRoom {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = InRoom<U, Size>;
  };
  explicit InRoom(HandlerRoom<Size>& into) : room(&into) {}
  template <typename U>
  InRoom(const InRoom<U, Size>& other) : room(other.room) {}
  T* allocate(std::size_t n) { return static_cast<T*>(room->take(n * sizeof(T))); }
  void deallocate(T* memory, std::size_t) { room->give(memory); }
  bool operator==(const InRoom& other) const { return room == other.room; }

  HandlerRoom<Size>* room;
};

}  // namespace http::net
