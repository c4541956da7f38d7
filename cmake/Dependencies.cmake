# The suite's dependencies. Each one is required: configure stops with a message that names
# what is missing and the Debian package that provides it (scripts/setup installs them all).
# -DSUITE_GUI=OFF builds the Qt-free cores and their tests only, and needs no Qt.

function(suite_missing what package)
  message(FATAL_ERROR
    "${what} was not found. Install the Debian package ${package} (scripts/setup installs "
    "every package the suite needs)${ARGN}.")
endfunction()

if(SUITE_GUI)
  # Charts comes with the sky plot, Multimedia with the warning and alert sounds.
  set(SUITE_QT_COMPONENTS Core Gui Widgets PrintSupport Charts Multimedia)
  find_package(Qt6 6.2 QUIET COMPONENTS ${SUITE_QT_COMPONENTS})
  if(NOT Qt6_FOUND AND NOT Qt6Core_FOUND)
    suite_missing("Qt 6" "qt6-base-dev"
      ", or configure with -DSUITE_GUI=OFF to build only the Qt-free cores and their tests")
  endif()
  set(qt_packages_Core qt6-base-dev)
  set(qt_packages_Gui qt6-base-dev)
  set(qt_packages_Widgets qt6-base-dev)
  set(qt_packages_PrintSupport qt6-base-dev)
  # Qt Charts needs Qt's OpenGL CMake package, which Debian ships apart.
  set(qt_packages_Charts "qt6-charts-dev and libqt6opengl6-dev")
  set(qt_packages_Multimedia qt6-multimedia-dev)
  set(missing)
  set(packages)
  foreach(c IN LISTS SUITE_QT_COMPONENTS)
    if(NOT TARGET Qt6::${c})
      list(APPEND missing ${c})
      list(APPEND packages ${qt_packages_${c}})
    endif()
  endforeach()
  if(missing)
    list(REMOVE_DUPLICATES packages)
    list(JOIN missing ", " missing)
    list(JOIN packages ", " packages)
    suite_missing("Qt 6 (components ${missing})" "${packages}"
      ", or configure with -DSUITE_GUI=OFF to build only the Qt-free cores and their tests")
  endif()
endif()

# libcurl carries every FTP operation of Yarnholt.
find_package(CURL QUIET)
if(NOT CURL_FOUND)
  suite_missing("libcurl" "libcurl4-openssl-dev")
endif()

if(SUITE_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
    suite_missing("GoogleTest with GoogleMock" "googletest, libgtest-dev and libgmock-dev"
      ", or configure with -DSUITE_TESTS=OFF")
  endif()
  # Property tests (tests/support/Property.h).
  find_package(rapidcheck QUIET)
  if(NOT TARGET rapidcheck)
    suite_missing("rapidcheck" "librapidcheck-dev" ", or configure with -DSUITE_TESTS=OFF")
  endif()
endif()
