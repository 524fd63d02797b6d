# Third-party libraries, found once for the whole tree. Installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Sql Xml Test Charts Network Concurrent)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)

# ALGLIB ships a find-style config without an imported target.
find_package(ALGLIB REQUIRED)
add_library(suite_alglib INTERFACE)
target_include_directories(suite_alglib SYSTEM INTERFACE ${ALGLIB_INCLUDE_DIRS})
target_link_libraries(suite_alglib INTERFACE ${ALGLIB_LIB})

# CXSparse and AMD from SuiteSparse (<suitesparse/cs.h>).
find_path(CXSPARSE_INCLUDE_DIR cs.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CXSPARSE_LIB cxsparse REQUIRED)
find_library(AMD_LIB amd REQUIRED)
add_library(suite_cxsparse INTERFACE)
target_include_directories(suite_cxsparse SYSTEM INTERFACE ${CXSPARSE_INCLUDE_DIR}/..)
target_link_libraries(suite_cxsparse INTERFACE ${CXSPARSE_LIB} ${AMD_LIB})

pkg_check_modules(XRL REQUIRED IMPORTED_TARGET libxrl)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# libmdb (mdbtools) reads the Access databases a laboratory brings.
pkg_check_modules(MDB REQUIRED IMPORTED_TARGET libmdb)
# libpq, under Qt's PostgreSQL driver: the database layer reaches its connection for the terse form
# of the server's errors and the socket that the answer limit watches.
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
find_path(SIMPLEINI_INCLUDE_DIR SimpleIni.h REQUIRED)
add_library(suite_simpleini INTERFACE)
target_include_directories(suite_simpleini SYSTEM INTERFACE ${SIMPLEINI_INCLUDE_DIR})

# Both test mains seal each test process from the user's folders (testmain/TestIsolation.h).
add_library(suite_test_isolation STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain/TestIsolation.cpp)
target_include_directories(suite_test_isolation PUBLIC ${CMAKE_CURRENT_LIST_DIR}/testmain)
add_library(suite_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain/TestMain.cpp)
target_link_libraries(suite_test_main PUBLIC suite_test_isolation GTest::gtest GTest::gmock)
add_library(suite_test_qt_main STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain/QtTestMain.cpp
            ${CMAKE_CURRENT_LIST_DIR}/testmain/Screenshots.cpp)
target_include_directories(suite_test_qt_main PUBLIC ${CMAKE_CURRENT_LIST_DIR}/testmain)
target_link_libraries(suite_test_qt_main PUBLIC suite_test_isolation Qt6::Widgets GTest::gtest GTest::gmock)

# NIST XCOM tables and EPDL97/EADL of pymca-data, read by the tools that generate the photon data and
# the materials databases and by tests. Set here, before any module uses them.
set(SUITE_PYMCA_ATTDATA_DIR /usr/share/pymca/attdata CACHE PATH "XCOM tables per element (pymca-data)")
set(SUITE_PYMCA_EPDL_DIR /usr/share/pymca/EPDL97 CACHE PATH "EPDL97 and EADL tables (pymca-data)")
