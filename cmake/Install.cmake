# What `cmake --install` puts under the prefix, and the Debian package
# `cpack -G DEB` makes of it: the program, its desktop entry (so it shows in
# the desktop's application menu) and its emblem as icons in the standard
# theme folders. Tests, benchmarks and fuzz targets are never installed.
include(GNUInstallDirs)

# The desktop entry's id and the icons' name, in reverse-DNS form after the
# maker's address.
set(PM_APP_ID example.corvane.Portmoor)
# The running program names the same entry, so desktops match its windows
# to the installed entry and icon.
target_compile_definitions(pm_screens PRIVATE PM_APP_ID="${PM_APP_ID}")
set(PM_DISPLAY_NAME "CRVN Portmoor")
set(PM_ICON_SIZES 16 22 24 32 48 64 128 256 512)

if(TARGET Portmoor)
  # The icons are drawn at build time by the same code that draws the emblem
  # in the window.
  add_executable(pm_emblem_icons ${PROJECT_SOURCE_DIR}/src/Install/EmblemIcons.cpp)
  target_link_libraries(pm_emblem_icons PRIVATE pm_screens)
  set(_icons ${CMAKE_BINARY_DIR}/icons)
  set(_pngs "")
  foreach(_side IN LISTS PM_ICON_SIZES)
    list(APPEND _pngs ${_icons}/hicolor/${_side}x${_side}/apps/${PM_APP_ID}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${_pngs}
    COMMAND ${CMAKE_COMMAND} -E env
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp:print_suppressions=0"
            $<TARGET_FILE:pm_emblem_icons> ${_icons} ${PM_APP_ID}
    DEPENDS pm_emblem_icons
    COMMENT "Drawing the application icons")
  add_custom_target(pm_icons ALL DEPENDS ${_pngs})

  set(PM_EXECUTABLE Portmoor)
  configure_file(${PROJECT_SOURCE_DIR}/src/Install/Portmoor.desktop.in ${CMAKE_BINARY_DIR}/${PM_APP_ID}.desktop @ONLY)

  install(TARGETS Portmoor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/${PM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(DIRECTORY ${_icons}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

set(CPACK_PACKAGE_NAME portmoor)
set(CPACK_PACKAGE_VENDOR "Corvane (CRVN)")
set(CPACK_PACKAGE_CONTACT "Corvane (CRVN) <portmoor@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop network-activity monitor")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows which apps use the network and where they connect, alerts on new apps, keeps rules and a history of connections.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://corvane.example)
# The libraries come from dpkg-shlibdeps; the tools the program starts at run
# time are named here: lsof (the connection list where /proc is not enough)
# and xdg-utils (opening links and folders).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lsof, xdg-utils")
include(CPack)
