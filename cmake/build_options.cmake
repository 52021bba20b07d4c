# The compile and link options of everything built here, on one interface target that each of our
# targets links (gmc_build_options), so that third-party code built alongside (GoogleTest) keeps its own.
option(OSTREL_HARDENING "Build with the stack, fortify and relocation hardening that Debian and Windows expect" ON)

add_library(gmc_build_options INTERFACE)
# Compiler options for C++ alone: the resource compiler takes none of them.
function(gmc_cxx_options)
  target_compile_options(gmc_build_options INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${ARGN}>")
endfunction()
gmc_cxx_options(-Wall -Wextra -Wshadow $<$<BOOL:${OSTREL_WERROR}>:-Werror>
  # Two clean builds give the same bytes: no source or build folder in the objects (the build folder,
  # named last, is tried first).
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
# The version of project() is the only one: the texts, the resources and the packages take it.
target_compile_definitions(gmc_build_options INTERFACE OSTREL_GMC_VERSION="${PROJECT_VERSION}")
if(WIN32)
  target_compile_definitions(gmc_build_options INTERFACE
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  # No link time stamp, for the same bytes again.
  target_link_options(gmc_build_options INTERFACE -Wl,--no-insert-timestamp)
else()
  # 64-bit file offsets on 32-bit systems too (armhf), so that files past 2 GiB open and ranges past
  # 4 GiB are read where they are.
  target_compile_definitions(gmc_build_options INTERFACE _FILE_OFFSET_BITS=64)
endif()

# Debian's set on Linux, what dpkg-buildflags gives with hardening=+all since dpkg 1.22 (Debian 12's
# lacks stack clash and branch protection), whatever the processor: an option the processor lacks is
# left out, as dpkg-buildflags leaves it out. On Windows the stack protector,
# whose runtime (libssp) the static link takes in; the linker sets DYNAMIC_BASE, NX_COMPAT and
# HIGH_ENTROPY_VA by default. Sanitizer builds turn it off: they check the same faults themselves.
if(OSTREL_HARDENING)
  include(CheckCXXCompilerFlag)
  gmc_cxx_options(-fstack-protector-strong)
  target_link_options(gmc_build_options INTERFACE -fstack-protector-strong)
  if(NOT WIN32)
    gmc_cxx_options(-Wformat -Werror=format-security)
    # The C library's checks need the optimiser; a build without it only warns that they are off.
    target_compile_definitions(gmc_build_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    foreach(flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
      string(MAKE_C_IDENTIFIER "OSTREL_HAS${flag}" has_flag)
      check_cxx_compiler_flag(${flag} ${has_flag})
      if(${has_flag})
        gmc_cxx_options(${flag})
      endif()
    endforeach()
    gmc_cxx_options(-fPIE)
    target_link_options(gmc_build_options INTERFACE -pie -Wl,-z,relro -Wl,-z,now)
  endif()
endif()
