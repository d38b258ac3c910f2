# Fails when any of FILES (';'-separated executables) loads QtGui or
# QtWidgets, directly or through another library.
# cmake -DFILES=a;b -P NoGuiLinked.cmake
set(_bad "")
foreach(_file IN LISTS FILES)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${_file}"
       RESOLVED_DEPENDENCIES_VAR _deps UNRESOLVED_DEPENDENCIES_VAR _missing)
  foreach(_dep IN LISTS _deps _missing)
    if(_dep MATCHES "libQt6(Gui|Widgets|OpenGL|Svg)")
      get_filename_component(_name "${_dep}" NAME)
      list(APPEND _bad "${_file} -> ${_name}")
    endif()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "The core links the graphical side of Qt:\n  ${_text}")
endif()
list(LENGTH FILES _count)
message(STATUS "${_count} core binaries link no QtGui or QtWidgets")
