# Finds standalone (header-only) Asio and defines Asio::Asio. The headers serve every target system, so a
# cross build may take them from the build machine too.
find_path(Asio_INCLUDE_DIR asio.hpp CMAKE_FIND_ROOT_PATH_BOTH)
if(Asio_INCLUDE_DIR AND EXISTS ${Asio_INCLUDE_DIR}/asio/version.hpp)
  file(STRINGS ${Asio_INCLUDE_DIR}/asio/version.hpp version_line REGEX "^#define ASIO_VERSION ")
  string(REGEX REPLACE "^#define ASIO_VERSION ([0-9]+).*" "\\1" number "${version_line}")
  math(EXPR major "${number} / 100000")
  math(EXPR minor "${number} / 100 % 1000")
  math(EXPR patch "${number} % 100")
  set(Asio_VERSION ${major}.${minor}.${patch})
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Asio REQUIRED_VARS Asio_INCLUDE_DIR VERSION_VAR Asio_VERSION)
mark_as_advanced(Asio_INCLUDE_DIR)

if(Asio_FOUND AND NOT TARGET Asio::Asio)
  add_library(Asio::Asio INTERFACE IMPORTED)
  target_include_directories(Asio::Asio SYSTEM INTERFACE ${Asio_INCLUDE_DIR})
endif()
