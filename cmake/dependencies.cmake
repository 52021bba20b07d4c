# Standalone Asio and GoogleTest, found the usual way. The cross build must not see the rest of the
# build machine's include folder, so it gets a folder that holds only the Asio headers.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
find_package(Asio 1.22 REQUIRED)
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
  file(CREATE_LINK ${Asio_INCLUDE_DIR}/asio ${asio_only}/asio SYMBOLIC)
  file(CREATE_LINK ${Asio_INCLUDE_DIR}/asio.hpp ${asio_only}/asio.hpp SYMBOLIC)
  target_include_directories(gmc_asio SYSTEM INTERFACE ${asio_only})
else()
  target_link_libraries(gmc_asio INTERFACE Asio::Asio)
endif()

# GoogleTest as installed for the target system; where there is none (the cross build), built here from
# Debian's googletest sources.
if(OSTREL_TESTS)
  find_package(GTest 1.12 CONFIG QUIET)
  if(NOT GTest_FOUND)
    find_path(GTEST_SOURCE_DIR googletest/CMakeLists.txt PATHS /usr/src/googletest
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
endif()
