# Fails when a platform test (#if on an operating-system macro) appears
# outside src/Platform: platform differences live behind its interfaces.
# cmake -DSOURCE_DIR=<repo> -P PlatformBranches.cmake
file(GLOB_RECURSE _files "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
set(_bad "")
foreach(_file IN LISTS _files)
  if(_file MATCHES "/src/Platform/")
    continue()
  endif()
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t].*(Q_OS_|__APPLE__|__linux__|__unix__|_WIN32|__FreeBSD__|TARGET_OS_)")
  foreach(_line IN LISTS _lines)
    file(RELATIVE_PATH _rel "${SOURCE_DIR}" "${_file}")
    list(APPEND _bad "${_rel}: ${_line}")
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Platform branches outside src/Platform:\n  ${_text}")
endif()
