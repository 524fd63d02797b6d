# The suite's version, one value for every program's About box: SUITE_VERSION below, its fourth
# number the count of commits when the sources are a git clone (0 otherwise). Programs link the
# interface target suite_version and include SuiteVersion.h, which defines kSuiteVersion.
set(SUITE_VERSION_BASE 1.0.0)
set(suite_build_number 0)
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE suite_commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE suite_git)
  if(suite_git EQUAL 0 AND suite_commits MATCHES "^[0-9]+$")
    set(suite_build_number ${suite_commits})
  endif()
endif()
set(SUITE_VERSION ${SUITE_VERSION_BASE}.${suite_build_number})
# Written only when the text changes, so that a new configure rebuilds nothing else.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/version/SuiteVersion.h
     CONTENT "#pragma once\n// The suite's version (cmake/SuiteVersion.cmake): four numbers.\ninline constexpr const char* kSuiteVersion = \"@SUITE_VERSION@\";\n"
     @ONLY)
add_library(suite_version INTERFACE)
target_include_directories(suite_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)
