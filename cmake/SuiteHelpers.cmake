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
  # ThreadSanitizer makes the tests several times slower; AddressSanitizer in a Debug build about
  # three times, more on a loaded machine.
  if(SUITE_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")
  elseif(SUITE_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The test support headers (corpus replay, waits, screenshots) for every test program.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/testmain)
  suite_test_build_speed(${name})
  if(T_QT)
    target_link_libraries(${name} PRIVATE suite_test_qt_main ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE suite_test_main ${T_LIBS} GTest::gtest GTest::gmock)
  endif()
  # The program folder (databases, LIB/) as a macro: a list-valued ENVIRONMENT does not survive
  # gtest_discover_tests, which flattens its PROPERTIES.
  target_compile_definitions(${name} PRIVATE SUITE_BIN_DIR="${SUITE_BIN_DIR}")
  # Access files holding the suite's own tables, for every program's test of their import.
  target_compile_definitions(${name} PRIVATE SUITE_ACCESS_DATA_DIR="${CMAKE_SOURCE_DIR}/Base/access/tests/data/suite")
  if(T_DATA_DIR)
    target_compile_definitions(${name} PRIVATE SUITE_TEST_DATA_DIR="${T_DATA_DIR}")
  endif()
  # Listing a test program's cases may take long on a loaded machine (the default allows 5 s).
  # A case of a suite named *ConcurrentWriter is the writer process a concurrency test starts with
  # --gtest_filter, never a test of its own: it is left out of CTest's list.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_FILTER "-*ConcurrentWriter.*"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} FIXTURES_REQUIRED suite_pg
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_BIN_DIR=${SUITE_BIN_DIR}")
endfunction()

# suite_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>]): built, never run by CTest.
function(suite_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()

# suite_glob_library(<target> <STATIC|SHARED> <dirs...>): a library of every .cpp in the given
# folders (not recursive). Modules worked on by several people add files without touching CMake.
# An empty module still gets a library so that dependents link.
function(suite_glob_library target kind)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "// ${target} has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${target} ${kind} ${sources})
endfunction()

# suite_glob_tests(<name> LABEL <label> DIR <dir> [LIBS ...] [QT]): one test executable of every
# .cpp in <dir>; nothing when the folder has none yet. Test data sits in <dir>/data.
function(suite_glob_tests name)
  cmake_parse_arguments(G "QT" "LABEL;DIR;TIMEOUT" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${G_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(extra)
  if(G_QT)
    set(extra QT)
  endif()
  if(G_TIMEOUT)
    list(APPEND extra TIMEOUT ${G_TIMEOUT})
  endif()
  suite_add_test(${name} LABEL ${G_LABEL} SOURCES ${sources} LIBS ${G_LIBS}
                 DATA_DIR ${G_DIR}/data ${extra})
endfunction()

# suite_add_fuzz_targets(<entry.cpp> KIND_MACRO <macro> NAMES <names...> LIBS <libs...> [INCLUDES <dirs...>])
# One libFuzzer target fuzz_<name> per name, each the entry file compiled with <macro>="<name>"
# (the entry picks its parser by that name). Built by scripts/fuzz (clang, SUITE_FUZZ=ON) into
# build-fuzz/fuzz/; never part of CI. The entry's exercise header sits in the module's tests folder,
# which the corpus replay test includes too.
function(suite_add_fuzz_targets entry)
  cmake_parse_arguments(F "" "KIND_MACRO" "NAMES;LIBS;INCLUDES" ${ARGN})
  foreach(name IN LISTS F_NAMES)
    add_executable(fuzz_${name} ${entry})
    target_compile_definitions(fuzz_${name} PRIVATE ${F_KIND_MACRO}="${name}" SUITE_BIN_DIR="${SUITE_BIN_DIR}")
    target_include_directories(fuzz_${name} PRIVATE ${F_INCLUDES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()
