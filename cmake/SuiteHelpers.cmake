include(GoogleTest)

# suite_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>] [DATA_DIR <dir>] [TIMEOUT <s>] [QT])
# One GoogleTest executable whose cases become CTest tests with the module's label.
# QT: the executable gets a main that creates a QApplication (offscreen).
function(suite_add_test name)
  cmake_parse_arguments(T "QT" "LABEL;DATA_DIR;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "suite_add_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_QT)
    target_link_libraries(${name} PRIVATE suite_test_qt_main ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  if(T_DATA_DIR)
    target_compile_definitions(${name} PRIVATE SUITE_TEST_DATA_DIR="${T_DATA_DIR}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_BIN_DIR=${SUITE_BIN_DIR}")
endfunction()

# suite_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>]): built, never run by CTest.
function(suite_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()
