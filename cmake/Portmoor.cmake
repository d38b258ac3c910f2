# One static library per source folder. Sources are picked up by glob so that
# adding a file never means editing a shared list. DEPS are what the folder's
# headers need (passed on to every user); PRIVATE are what only its sources need.
function(pm_add_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE;RESOURCES" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${folder}/*.cpp ${folder}/*.h)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    set(_scope PUBLIC)
  else()
    # A folder that holds no code yet still takes part in the dependency chain.
    add_library(${target} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${target} ${_scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${_scope} ${ARG_DEPS})
  if(ARG_PRIVATE)
    if(_srcs)
      target_link_libraries(${target} PRIVATE ${ARG_PRIVATE})
    else()
      target_link_libraries(${target} INTERFACE ${ARG_PRIVATE})
    endif()
  endif()
  target_compile_definitions(${target} ${_scope} QT_NO_KEYWORDS)
  if(ARG_RESOURCES AND _srcs)
    qt_add_resources(${target} "${target}_res" PREFIX "/" FILES ${ARG_RESOURCES})
  endif()
endfunction()

# One GoogleTest executable per test folder.
function(pm_add_test_folder target folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  if(NOT _srcs)
    return()
  endif()
  if(ARG_GUI)
    set(_main ${PROJECT_SOURCE_DIR}/tests/support/GuiTestMain.cpp)
  else()
    set(_main ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  endif()
  add_executable(${target} ${_srcs} ${_main})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} pm_testsupport GTest::gtest)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PM_TEST_BIN_DIR=${CMAKE_BINARY_DIR}")
  if(PM_SANITIZE)
    # The sanitizers' settings; children the tests start (the program itself,
    # a test re-run under Xvfb) inherit them. Set from a file CTest includes
    # after the discovered tests, because the discovery's PROPERTIES would
    # split a list of variables into separate properties.
    set(_env "PM_TEST_BIN_DIR=${CMAKE_BINARY_DIR}"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_env.cmake)
    file(WRITE ${_file} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${_env}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
  endif()
endfunction()
