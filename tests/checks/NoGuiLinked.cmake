# Fails when any of FILES (';'-separated executables) loads QtGui or
# QtWidgets, directly or through another library.
# cmake -DFILES=a;b -P NoGuiLinked.cmake
#
# The dynamic loader itself lists what each file loads: started with
# LD_TRACE_LOADED_OBJECTS set, a dynamically linked program's loader prints
# the libraries it would load and ends before any code of the program runs.
# That is one short process per file; ldd does the same through a shell
# script at ten times the cost, and file(GET_RUNTIME_DEPENDENCIES) starts
# objdump and ldconfig for every library of every file, well over a thousand
# processes for the core's binaries, which took minutes on a busy machine.
set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
set(_bad "")
foreach(_file IN LISTS FILES)
  execute_process(COMMAND "${_file}" RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  # Every dynamically linked program loads the C library: without it in the
  # list, no list was printed.
  if(NOT _status EQUAL 0 OR NOT _out MATCHES "libc\\.so")
    message(FATAL_ERROR "The loader did not list what ${_file} loads (${_status}): ${_out}${_err}")
  endif()
  # Lines are "name => path (address)", "name => not found" or "path (address)".
  string(REGEX MATCHALL "libQt6(Gui|Widgets|OpenGL|Svg)[^ \t\n]*" _names "${_out}")
  list(REMOVE_DUPLICATES _names)
  foreach(_name IN LISTS _names)
    list(APPEND _bad "${_file} -> ${_name}")
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "The core links the graphical side of Qt:\n  ${_text}")
endif()
list(LENGTH FILES _count)
message(STATUS "${_count} core binaries link no QtGui or QtWidgets")
