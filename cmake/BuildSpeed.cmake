# What keeps the cold build short (CI builds a clean clone, possibly on two cores) and rebuilds
# cheap: ccache with the settings precompiled headers need, a fast linker, and one precompiled
# header that every forms library and program shares. Included before any target is made.

# ccache, with its settings carried by the build itself rather than by ~/.ccache (CI starts with
# none): precompiled headers are cached only when the check of their macros and of __TIME__ is
# relaxed (ccache's manual, "Precompiled headers").
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# lld links the test programs with their debug information in about a third of the time of GNU ld.
include(CheckLinkerFlag)
option(SUITE_LLD "Link with lld when the compiler can use it" ON)
if(SUITE_LLD)
  check_linker_flag(CXX -fuse-ld=lld SUITE_HAVE_LLD)
  if(SUITE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The shared precompiled header: compiled once in suite_pch_forms and reused by every *_forms
# library and every program that links one (suite_precompile_headers below). Headers are named
# with angle brackets so the generated header holds no path of the checkout: ccache then serves
# one checkout's compiled header to another, and their objects with it. Reuse needs the same
# compile flags; -Winvalid-pch with -Werror turns any difference into an error instead of a silent
# slow build (CMake passes -Winvalid-pch).
option(SUITE_PCH "Precompile the headers the forms libraries and programs share" ON)
set(SUITE_PCH_FORMS_HEADERS
  <algorithm> <functional> <map> <memory> <optional> <stdexcept> <string> <vector>
  <QString> <QStringList> <QVariant> <QFile> <QDir> <QFileInfo> <QSqlDatabase> <QSqlQuery>
  <QApplication> <QWidget> <QDialog> <QMainWindow> <QLabel> <QLineEdit> <QPushButton> <QComboBox>
  <QCheckBox> <QTableWidget> <QHeaderView> <QBoxLayout> <QGridLayout> <QGroupBox> <QMessageBox>
  <QMenu> <QAction>)

set(SUITE_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

function(suite_pch_flags target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Lets ccache's preprocessor mode see the compiled header instead of giving up on the file.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without it clang stores the header's time in the compiled header and ccache never hits.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Every target of <dir> and of the folders below it.
function(suite_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    suite_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once after the modules: the *_forms libraries, and the programs linking one of them
# directly, reuse the shared header. Test programs compile their own TUs without one: for them the
# compiled header's load cost ate its gain in the measurements.
function(suite_precompile_headers)
  if(NOT SUITE_PCH)
    return()
  endif()
  suite_targets_below(${CMAKE_SOURCE_DIR} targets)
  add_library(suite_pch_forms STATIC ${SUITE_PCH_DIR}/PchHost.cpp)
  target_link_libraries(suite_pch_forms PRIVATE Qt6::Widgets Qt6::Sql)
  target_precompile_headers(suite_pch_forms PRIVATE ${SUITE_PCH_FORMS_HEADERS})
  suite_pch_flags(suite_pch_forms)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(output_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    set(use FALSE)
    if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "_forms$")
      set(use TRUE)
    elseif(type STREQUAL "EXECUTABLE" AND output_dir STREQUAL "${SUITE_BIN_DIR}")
      get_target_property(libs ${target} LINK_LIBRARIES)
      foreach(lib IN LISTS libs)
        if(lib MATCHES "_forms$")
          set(use TRUE)
        endif()
      endforeach()
    endif()
    if(use)
      target_precompile_headers(${target} REUSE_FROM suite_pch_forms)
      suite_pch_flags(${target})
    endif()
  endforeach()
endfunction()

# Test programs. Their own code is compiled at -O1: a test unit's time goes to parsing Qt and
# GoogleTest and to optimising code that runs once, while the code under test keeps the build's
# optimisation in its libraries (-O1 took a quarter off each test unit's compile time, -O0 and -Og
# saved no more and make the test code itself slower).
option(SUITE_TEST_O1 "Compile the test programs' own code at -O1 in optimised builds" ON)

# Unity builds (CI: .ci/run): batches of source files compiled as one unit, so the Qt, standard
# library and GoogleTest headers are parsed once per batch instead of once per file; parsing them
# is most of a unit's compile time. Test programs and the libraries both; off by default, as a
# changed file then recompiles its whole batch. Files in SUITE_UNITY_SEPARATE compile on their own:
# their file-local names are also another file's of the same target, or they open a namespace
# with a using-directive at file scope (it would reach the files after them in the batch). Putting
# such helpers in a named namespace lets a file join the batches again. scripts/unity-check names
# the library files the list lacks.
option(SUITE_UNITY "Compile the test programs and libraries as unity builds" OFF)
set(SUITE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/UnitySeparate.cmake)

# Makes target a unity build of SUITE_UNITY_BATCH_SIZE files a batch, less SUITE_UNITY_SEPARATE.
function(suite_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${absolute})
    if(relative IN_LIST SUITE_UNITY_SEPARATE)
      set_source_files_properties(${absolute} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Called once after the modules: every library of more than one source file becomes a unity build.
function(suite_unity_libraries)
  if(NOT SUITE_UNITY)
    return()
  endif()
  suite_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED)_LIBRARY$" OR target STREQUAL "suite_pch_forms")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER 1)
      suite_unity(${target})
    endif()
  endforeach()
endfunction()

function(suite_test_build_speed target)
  if(SUITE_TEST_O1)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  endif()
  if(SUITE_UNITY)
    suite_unity(${target})
  endif()
endfunction()
