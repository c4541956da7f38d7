# Helpers shared by every folder.
#
# suite_core(<name> [DEPS ...])  Qt-free static library <name>_core from the folder's *.cpp
# suite_ui(<name> [DEPS ...])    Qt Widgets static library <name>_ui from the folder's ui/*.cpp
# suite_tests(<name> [QT] [DEPS ...])  test_<name> from tests/<name>/*.cpp, discovered by CTest
#
# Sources are globbed so that several people can add units to one folder without
# touching its CMakeLists.txt.

set(SUITE_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)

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
  if(NOT Qt6_FOUND)
    message(WARNING "Qt 6 not found: ${name}_ui is not built")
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
    target_precompile_headers(${name}_ui PRIVATE <QtWidgets>)
  else()
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${name}_core ${A_DEPS})
  endif()
endfunction()

function(suite_tests name)
  cmake_parse_arguments(A "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_definitions(test_${name} PRIVATE
    SUITE_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(A_QT)
    set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(test_${name} PRIVATE ${A_DEPS} suite_test_main_qt GTest::gmock)
  else()
    target_link_libraries(test_${name} PRIVATE ${A_DEPS} suite_test_main GTest::gmock)
  endif()
  gtest_discover_tests(test_${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    DISCOVERY_TIMEOUT 60)
endfunction()
