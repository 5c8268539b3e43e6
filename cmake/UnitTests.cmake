# tarnwick_add_unit_tests(<target> [gtest_discover_tests options...])
#
# Registers a GoogleTest executable with CTest. A native build lists each test case as a CTest test
# of its own (discovered after the build). The Windows build runs the executable as one CTest test
# under Wine (CMAKE_CROSSCOMPILING_EMULATOR, scripts/wine.sh), label "wine": discovery would start
# Wine for every executable during the build.
include_guard(GLOBAL)
include(GoogleTest)

function(tarnwick_add_unit_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS wine TIMEOUT 300)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 ${ARGN})
  endif()
endfunction()
