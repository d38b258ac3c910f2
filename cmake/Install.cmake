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
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Shows which apps use the network and where they connect, alerts on new apps,\nkeeps rules and a history of connections.")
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
# The package's own revision: it carries a Debian changelog of its own.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

# Sets <out> to a stand-alone "License: <as>" paragraph with the text that
# <file>, a machine-readable copyright file, gives for the licence <name>.
function(pm_licence_paragraph out file name as)
  file(READ ${file} _text)
  string(REGEX MATCH "\nLicense: ${name}\n( [^\n]*\n)+" _found "${_text}")
  if(NOT _found)
    message(FATAL_ERROR "${file} gives no text for the licence ${name}")
  endif()
  string(REGEX REPLACE "^\nLicense: [^\n]*\n" "License: ${as}\n" _found "${_found}")
  string(REGEX REPLACE "\n$" "" _found "${_found}")
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# The documents every installed copy carries: the copyright file (in the
# machine-readable format, with the icons and fonts built into the program
# and their licences), the changelog and the manual page, the last two
# compressed as Debian wants them (gzip -9n: no name or time inside).
if(TARGET Portmoor)
  set(_src ${PROJECT_SOURCE_DIR}/src/Install)
  set(_docs ${CMAKE_BINARY_DIR}/docs)
  # The About box shows the current year; SOURCE_DATE_EPOCH fixes it.
  string(TIMESTAMP PM_COPYRIGHT_YEAR "%Y" UTC)
  set(_assets ${PROJECT_SOURCE_DIR}/src/Kit/assets)
  file(STRINGS ${_assets}/symbols/symbols.map _own REGEX "^[^#].*[ \t]own:")
  list(TRANSFORM _own REPLACE "[ \t].*$" ".svg")
  list(TRANSFORM _own PREPEND "symbols/")
  list(JOIN _own "\n " PM_OWN_SYMBOLS)
  pm_licence_paragraph(PM_LICENCE_MIT ${_assets}/licenses/bootstrap-icons.txt MIT MIT)
  pm_licence_paragraph(PM_LICENCE_OFL ${_assets}/licenses/quicksand.txt OFL-1.1 OFL-1.1)
  pm_licence_paragraph(PM_LICENCE_APACHE ${_assets}/licenses/jetbrains-mono.txt Apache-2 Apache-2.0)
  configure_file(${_src}/copyright.in ${_docs}/copyright @ONLY)
  configure_file(${_src}/Portmoor.1.in ${_docs}/Portmoor.1 @ONLY)

  # A new version needs its own changelog entry.
  file(STRINGS ${_src}/changelog.Debian _head LIMIT_COUNT 1)
  set(_entry "${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) ")
  string(FIND "${_head}" "${_entry}" _at)
  if(NOT _at EQUAL 0)
    message(FATAL_ERROR "src/Install/changelog.Debian must begin with an entry for ${_entry}, not: ${_head}")
  endif()

  configure_file(${_src}/changelog.Debian ${_docs}/changelog.Debian COPYONLY)
  find_program(PM_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${_docs}/changelog.Debian.gz ${_docs}/Portmoor.1.gz
    COMMAND ${PM_GZIP} -9nkf ${_docs}/changelog.Debian ${_docs}/Portmoor.1
    DEPENDS ${_docs}/changelog.Debian ${_docs}/Portmoor.1
    VERBATIM)
  add_custom_target(pm_docs ALL DEPENDS ${_docs}/changelog.Debian.gz ${_docs}/Portmoor.1.gz)
  install(FILES ${_docs}/copyright ${_docs}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  install(FILES ${_docs}/Portmoor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
include(CPack)
