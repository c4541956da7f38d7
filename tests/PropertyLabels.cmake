# Read by CTest after a directory's tests are discovered: every property test (listed apart as
# <program>_PROPERTY_TESTS, see cmake/Suite.cmake) carries the label "property" beside its
# program's, so that `ctest -L property` runs them alone. A list value cannot pass through
# gtest_discover_tests' PROPERTIES, hence this step.
get_cmake_property(suite_vars VARIABLES)
foreach(suite_var IN LISTS suite_vars)
  if(suite_var MATCHES "^(.+)_PROPERTY_TESTS$")
    set(suite_program "${CMAKE_MATCH_1}")
    foreach(suite_test IN LISTS ${suite_var})
      set_tests_properties("${suite_test}" PROPERTIES LABELS "${suite_program};property")
    endforeach()
  endif()
endforeach()
