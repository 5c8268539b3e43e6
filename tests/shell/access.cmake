# Tests of shell/access: compiling the access table and judging page commands. Included from
# tests/CMakeLists.txt and tests/windows/CMakeLists.txt, which provide GoogleTest.
include(${PROJECT_SOURCE_DIR}/cmake/UnitTests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)
add_executable(access_tests "${CMAKE_CURRENT_LIST_DIR}/access/access_table_test.cpp")
target_link_libraries(access_tests PRIVATE shell_access shell_test_access_table GTest::gtest_main)
tarnwick_target_options(access_tests)
tarnwick_add_unit_tests(access_tests)
