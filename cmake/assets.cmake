# The tray icon is compiled in as a byte array. On Windows it is the committed .ico, also the
# program's own icon, with exactly the six sizes Windows takes; the Linux item's icon is drawn at
# build time by the same script with the 22 and 24 pixels that panels show besides.
if(WIN32)
  set(icon_file ${CMAKE_SOURCE_DIR}/src/assets/icon.ico)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(icon_file ${CMAKE_BINARY_DIR}/generated/tray_icon.ico)
  add_custom_command(
    OUTPUT ${icon_file}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/draw_icon.py ${icon_file}
      16 22 24 32 48 64 128 256
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/draw_icon.py
    VERBATIM)
endif()
set(icon_source ${CMAKE_BINARY_DIR}/generated/icon_data.cpp)
add_custom_command(
  OUTPUT ${icon_source}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${icon_file} -DOUTPUT=${icon_source} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${icon_file} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  VERBATIM)
add_library(gmc_assets STATIC ${icon_source})
target_link_libraries(gmc_assets PRIVATE gmc_build_options)
target_include_directories(gmc_assets PUBLIC src)

set(GMC_PROGRAM_RESOURCES)
if(WIN32)
  enable_language(RC)
  # The generated script names its files by absolute path, so windres needs no include path for them.
  set(GMC_ASSETS_DIR ${CMAKE_SOURCE_DIR}/src/assets)
  configure_file(src/assets/program.rc.in ${CMAKE_BINARY_DIR}/generated/program.rc @ONLY)
  set(GMC_PROGRAM_RESOURCES ${CMAKE_BINARY_DIR}/generated/program.rc)
  set_source_files_properties(${GMC_PROGRAM_RESOURCES} PROPERTIES
    OBJECT_DEPENDS "${icon_file};${GMC_ASSETS_DIR}/program.manifest")
endif()
