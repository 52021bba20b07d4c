# Standalone Asio from the system's headers. The cross build must not see the rest of /usr/include, so
# it gets a folder that holds only the Asio headers.
add_library(gmc_asio INTERFACE)
# Asio decides between aligned_alloc and operator new per translation unit, from a libstdc++ macro that
# is not yet defined where an Asio header comes first; mixed units free with the wrong call.
# A request passes through about eight coroutine frames; a cache that holds them all saves their
# allocations. Every unit must agree on it, as on the allocation call.
target_compile_definitions(gmc_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  ASIO_DISABLE_STD_ALIGNED_ALLOC ASIO_RECYCLING_ALLOCATOR_CACHE_SIZE=8)
if(CMAKE_CROSSCOMPILING)
  set(asio_only ${CMAKE_BINARY_DIR}/asio-include)
  file(MAKE_DIRECTORY ${asio_only})
  file(CREATE_LINK /usr/include/asio ${asio_only}/asio SYMBOLIC)
  file(CREATE_LINK /usr/include/asio.hpp ${asio_only}/asio.hpp SYMBOLIC)
  target_include_directories(gmc_asio SYSTEM INTERFACE ${asio_only})
endif()

# GoogleTest from the Debian sources, built for whichever system this build targets.
if(OSTREL_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
