# Installs the build into a fresh prefix and checks what lands there: the
# program, its desktop entry (which desktop-file-validate accepts), the icons
# at their theme sizes, the copyright file, the changelog and the manual
# page, and nothing else.
# cmake -DBUILD_DIR=… -DPREFIX=… -DAPP_ID=… -DSIZES=16;22;… -P Installed.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${_status}):\n${_out}")
endif()

set(_entry share/applications/${APP_ID}.desktop)
set(_expected bin/Portmoor ${_entry} share/doc/portmoor/copyright share/doc/portmoor/changelog.Debian.gz
              share/man/man1/Portmoor.1.gz)
foreach(_side IN LISTS SIZES)
  list(APPEND _expected share/icons/hicolor/${_side}x${_side}/apps/${APP_ID}.png)
endforeach()
file(GLOB_RECURSE _found RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT _found)
list(SORT _expected)
if(NOT _found STREQUAL _expected)
  string(REPLACE ";" "\n  " _f "${_found}")
  string(REPLACE ";" "\n  " _e "${_expected}")
  message(FATAL_ERROR "The install holds:\n  ${_f}\nnot:\n  ${_e}")
endif()

# The program can be started from the prefix: the dynamic loader finds every
# library it needs (listed by the loader itself, as in NoGuiLinked.cmake).
set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
execute_process(COMMAND "${PREFIX}/bin/Portmoor" RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
unset(ENV{LD_TRACE_LOADED_OBJECTS})
string(REGEX MATCHALL "[^ \t\n]+ => not found" _missing "${_out}")
if(NOT _status EQUAL 0 OR NOT _out MATCHES "libc\\.so" OR _missing)
  message(FATAL_ERROR "The installed program misses libraries (${_status}): ${_missing}${_err}")
endif()

# Each icon is a PNG of its folder's size (width and height at bytes 16-23).
foreach(_side IN LISTS SIZES)
  set(_png "${PREFIX}/share/icons/hicolor/${_side}x${_side}/apps/${APP_ID}.png")
  file(READ "${_png}" _magic LIMIT 8 HEX)
  file(READ "${_png}" _size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${_size}" 0 8 _wh)
  string(SUBSTRING "${_size}" 8 8 _hh)
  math(EXPR _w "0x${_wh}")
  math(EXPR _h "0x${_hh}")
  if(NOT _magic STREQUAL "89504e470d0a1a0a" OR NOT _w EQUAL _side OR NOT _h EQUAL _side)
    message(FATAL_ERROR "${_png} is not a ${_side}x${_side} PNG (${_magic}, ${_w}x${_h})")
  endif()
endforeach()

find_program(_validate desktop-file-validate)
if(NOT _validate)
  message(FATAL_ERROR "desktop-file-validate is missing (Debian package desktop-file-utils; tools/install-deps)")
endif()
execute_process(COMMAND ${_validate} "${PREFIX}/${_entry}" RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
# Hints and warnings count too: the entry is ours to keep clean.
if(NOT _status EQUAL 0 OR NOT _out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate on ${_entry}:\n${_out}")
endif()
file(STRINGS "${PREFIX}/${_entry}" _lines)
foreach(_want "Exec=Portmoor" "Icon=${APP_ID}" "Categories=Network;Monitor;")
  list(FIND _lines "${_want}" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "${_entry} lacks the line ${_want}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed and checked ${_entry} and ${SIZES} icons")
