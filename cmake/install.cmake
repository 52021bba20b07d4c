# The installed layout; the packages are made from it.
# Windows: one folder with the program, its web folder and the texts a user reads.
# Elsewhere: the program and its web folder together in lib/ostrel-gmc, so that "webapp beside the
# executable" finds it, a link in bin, and the desktop entry, catalogue entry (metainfo), icons, man
# page, copyright and README.Debian.
if(WIN32)
  install(TARGETS ostrel-gmc RUNTIME DESTINATION .)
  install(DIRECTORY webapp DESTINATION .)
  # The texts get Windows line ends, which every editor there shows as lines.
  foreach(text packaging/windows/README.txt packaging/THIRD-PARTY-NOTICES.txt LICENSE)
    get_filename_component(name ${text} NAME_WE)
    configure_file(${text} ${CMAKE_BINARY_DIR}/packaging/${name}.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${name}.txt DESTINATION .)
  endforeach()
  return()
endif()

set(program_folder lib/ostrel-gmc)
install(TARGETS ostrel-gmc RUNTIME DESTINATION ${program_folder})
install(DIRECTORY webapp DESTINATION ${program_folder})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
file(CREATE_LINK ../${program_folder}/ostrel-gmc ${CMAKE_BINARY_DIR}/packaging/bin/ostrel-gmc SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/bin/ostrel-gmc DESTINATION bin)

install(FILES packaging/linux/ostrel-gmc.desktop DESTINATION share/applications)
install(FILES packaging/linux/copyright packaging/linux/README.Debian DESTINATION share/doc/ostrel-gmc)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GZIP gzip REQUIRED)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/linux/ostrel-gmc.1 ${packaging_out}/ostrel-gmc.1 @ONLY)
configure_file(packaging/linux/ostrel-gmc.metainfo.xml
  ${packaging_out}/example.ostrel.gmcounter.metainfo.xml @ONLY)
install(FILES ${packaging_out}/example.ostrel.gmcounter.metainfo.xml DESTINATION share/metainfo)
# gzip -n keeps the name and time out of the archive, so the page is the same from every build.
add_custom_command(
  OUTPUT ${packaging_out}/ostrel-gmc.1.gz
  COMMAND ${GZIP} -9nkf ${packaging_out}/ostrel-gmc.1
  DEPENDS ${packaging_out}/ostrel-gmc.1
  VERBATIM)
add_custom_command(
  OUTPUT ${packaging_out}/icons.stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/icon_pngs.py ${icon_file} ${packaging_out}/icons
    ostrel-gmc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/scalable/apps
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/draw_icon.py --svg
    ${packaging_out}/icons/scalable/apps/ostrel-gmc.svg
  COMMAND ${CMAKE_COMMAND} -E touch ${packaging_out}/icons.stamp
  DEPENDS ${icon_file} ${CMAKE_SOURCE_DIR}/tools/icon_pngs.py ${CMAKE_SOURCE_DIR}/tools/draw_icon.py
  VERBATIM)
# Made with the program, so that installing after building only the program finds them.
add_custom_target(gmc_desktop_files DEPENDS ${packaging_out}/ostrel-gmc.1.gz ${packaging_out}/icons.stamp)
add_dependencies(ostrel-gmc gmc_desktop_files)
install(FILES ${packaging_out}/ostrel-gmc.1.gz DESTINATION share/man/man1)
install(DIRECTORY ${packaging_out}/icons/ DESTINATION share/icons/hicolor)
