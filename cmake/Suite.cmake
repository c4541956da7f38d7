# Helpers shared by every folder.
#
# suite_core(<name> [DEPS ...])  Qt-free static library <name>_core from the folder's *.cpp
# suite_ui(<name> [DEPS ...])    Qt Widgets static library <name>_ui from the folder's ui/*.cpp;
#                                nothing with SUITE_GUI off
# suite_tests(<name> CORE ... UI ...)  test_<name>_core and test_<name>, discovered by CTest
#
# Sources are globbed so that several people can add units to one folder without
# touching its CMakeLists.txt.

set(SUITE_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)

# suite_test_peer(<test target> <program>)  a program of the build that the test starts
# (simulators, generators, the unpacker and converter) is built with it, unless
# SUITE_PEER_BIN_DIR names another build's bin directory whose copies are used instead
# (the sanitizer run: what is tested is instrumented, the peers need not be).
set(SUITE_PEER_BIN_DIR "" CACHE PATH "Take the test peer programs from this bin directory")
function(suite_test_peer target prog)
  if(TARGET ${target} AND TARGET ${prog} AND NOT SUITE_PEER_BIN_DIR)
    add_dependencies(${target} ${prog})
  endif()
endfunction()

# Precompiled headers. Qt's and GoogleTest's headers are most of a source's compile time, so
# every windows' library shares one precompiled <QtWidgets>, and the test programs one of
# GoogleTest (with <QtWidgets> for the window tests), each made once per build by a holder
# target: suite_use_pch(<target> <holder>). A source that cannot use it (other flags) is
# compiled without it, and -Winvalid-pch says so.
#
# A test program's own sources (and their header) get -O1 in place of -O2: they compile a
# quarter faster, and what they test (libraries, programs, simulators) keeps -O2. GCC 12
# checks the standard library's inlined string copies for bounds as if they were the test's
# own code when its headers come precompiled, and finds false ones (string + char*).
# Instrumented, they get -O0: that halves their compile time, and what they test keeps -O1.
if(SUITE_SANITIZE)
  set(suite_test_opt -O0)
else()
  set(suite_test_opt $<$<CONFIG:RelWithDebInfo>:-O1>)
endif()
set(SUITE_TEST_PCH_OPTIONS ${suite_test_opt}
    $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow>)

function(suite_pch_holder holder)
  if(TARGET ${holder})
    return()
  endif()
  cmake_parse_arguments(A "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(src ${CMAKE_BINARY_DIR}/suite_pch/${holder}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Holds the precompiled header its users share.\n")
  add_library(${holder} OBJECT ${src})
  # No path of the checkout in the header list: the objects stay the same in every checkout.
  target_include_directories(${holder} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${holder} PRIVATE ${A_LIBS})
  target_precompile_headers(${holder} PRIVATE ${A_HEADERS})
  target_compile_options(${holder} PRIVATE ${A_OPTIONS})
  suite_pch_flags(${holder})
endfunction()

function(suite_pch_flags target)
  # GCC: ccache caches a source that uses the header only when it can see the header in
  # the preprocessed text too (on a miss it preprocesses).
  if(CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
  target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-error=invalid-pch)
endfunction()

function(suite_use_pch target holder)
  if(holder STREQUAL "suite_pch_ui")
    suite_pch_holder(suite_pch_ui HEADERS <QtWidgets> LIBS Qt6::Widgets Qt6::PrintSupport)
  else()
    set(headers <gmock/gmock.h> <gtest/gtest.h> <support/Dirs.h>)
    set(libs GTest::gmock Threads::Threads)
    if(holder STREQUAL "suite_pch_test_qt")
      list(PREPEND headers <QtWidgets>)
      list(APPEND libs Qt6::Widgets Qt6::PrintSupport)
    endif()
    suite_pch_holder(${holder} HEADERS ${headers} LIBS ${libs} OPTIONS ${SUITE_TEST_PCH_OPTIONS})
    target_compile_options(${target} PRIVATE ${SUITE_TEST_PCH_OPTIONS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
  suite_pch_flags(${target})
endfunction()

function(suite_core name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name}_core STATIC ${srcs})
    target_include_directories(${name}_core PUBLIC ${SUITE_SRC_ROOT})
    target_link_libraries(${name}_core PUBLIC ${A_DEPS} Threads::Threads)
  else()
    add_library(${name}_core INTERFACE)
    target_include_directories(${name}_core INTERFACE ${SUITE_SRC_ROOT})
    target_link_libraries(${name}_core INTERFACE ${A_DEPS})
  endif()
endfunction()

function(suite_ui name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  if(NOT SUITE_GUI)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  list(FILTER srcs EXCLUDE REGEX "_moc")
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name}_ui STATIC ${srcs})
    set_target_properties(${name}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
    target_include_directories(${name}_ui PUBLIC ${SUITE_SRC_ROOT})
    target_link_libraries(${name}_ui PUBLIC ${name}_core ${A_DEPS}
      Qt6::Widgets Qt6::PrintSupport)
    suite_use_pch(${name}_ui suite_pch_ui)
  else()
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${name}_core ${A_DEPS})
  endif()
endfunction()

# suite_tests(<name> [CORE deps...] [UI deps...] [PROGRAM_TESTS patterns...] [SUPPORT files...])
#   test_<name>_core from tests/<name>/*.cpp: Qt-free, linked with the CORE deps only;
#   test_<name> from tests/<name>/ui/*.cpp: forms and windows, linked with the UI deps.
#   PROGRAM_TESTS: gtest patterns of core tests that run a program of the suite (which
#   needs Qt); a build without SUITE_GUI leaves them out of CTest.
#   SUPPORT: Qt-free helper sources of tests/<name>/ (no tests in them) that both test
#   programs use: compiled once, into test_<name>_support, which both link.
function(suite_tests name)
  cmake_parse_arguments(A "" "" "CORE;UI;PROGRAM_TESTS;SUPPORT" ${ARGN})
  file(GLOB core_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(A_SUPPORT)
    list(TRANSFORM A_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM core_srcs ${A_SUPPORT})
    add_library(test_${name}_support STATIC ${A_SUPPORT})
    target_include_directories(test_${name}_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${name}_support PUBLIC ${A_CORE})
    list(APPEND A_CORE test_${name}_support)
    list(APPEND A_UI test_${name}_support)
  endif()
  if(core_srcs)
    set(filter)
    if(A_PROGRAM_TESTS AND NOT SUITE_GUI)
      list(JOIN A_PROGRAM_TESTS ":" filter)
      set(filter "-${filter}")
    endif()
    suite_test_target(test_${name}_core "${core_srcs}" "${A_CORE}" OFF "${filter}")
  endif()
  file(GLOB ui_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
  if(ui_srcs AND SUITE_GUI)
    suite_test_target(test_${name} "${ui_srcs}" "${A_UI}" ON "")
  endif()
endfunction()

function(suite_test_target target srcs deps qt filter)
  add_executable(${target} ${srcs})
  # The build's directories come from suite_test_dirs at run time, so that the test's own
  # objects do not depend on where the build is (ccache hits across build directories).
  target_compile_definitions(${target} PRIVATE
    "SUITE_FIXTURES=SuiteTestFixtures()"
    "SUITE_BIN_DIR=SuiteTestBinDir()")
  # The precompiled header brings tests/support/Dirs.h to every source.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(qt)
    suite_use_pch(${target} suite_pch_test_qt)
  else()
    suite_use_pch(${target} suite_pch_test)
  endif()
  if(qt)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${deps} suite_test_main_qt GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE ${deps} suite_test_main GTest::gmock)
  endif()
  # Property tests (SUITE_PROPERTY, suites named *Property) are listed apart, so that
  # tests/PropertyLabels.cmake can add the label "property" to them.
  if(filter)
    set(main_filter "${filter}:*Property.*")
  else()
    set(main_filter "-*Property.*")
  endif()
  gtest_discover_tests(${target} TEST_FILTER "*Property.*${filter}"
    TEST_LIST ${target}_PROPERTY_TESTS
    PROPERTIES LABELS ${target} ENVIRONMENT QT_QPA_PLATFORM=offscreen DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${target} TEST_FILTER "${main_filter}"
    PROPERTIES LABELS ${target} ENVIRONMENT QT_QPA_PLATFORM=offscreen DISCOVERY_TIMEOUT 60)
  # The measured lengths of the slow tests, read once the directory's tests are all known
  # (after its last discovery): CTest starts the longest first, so that none is left to run
  # alone at the end of a run on a fresh build, which has no timings of its own.
  get_property(costs_added DIRECTORY PROPERTY SUITE_TEST_COSTS_ADDED)
  if(NOT costs_added)
    set_property(DIRECTORY PROPERTY SUITE_TEST_COSTS_ADDED ON)
    cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                   ${CMAKE_SOURCE_DIR}/tests/TestCosts.cmake
                   ${CMAKE_SOURCE_DIR}/tests/PropertyLabels.cmake)
  endif()
endfunction()
