# The tray icon is compiled in as a byte array; on Windows the same .ico is also the program's own icon.
set(icon_file ${CMAKE_SOURCE_DIR}/src/assets/icon.ico)
set(icon_source ${CMAKE_BINARY_DIR}/generated/icon_data.cpp)
add_custom_command(
  OUTPUT ${icon_source}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${icon_file} -DOUTPUT=${icon_source} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${icon_file} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  VERBATIM)
add_library(gmc_assets STATIC ${icon_source})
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
