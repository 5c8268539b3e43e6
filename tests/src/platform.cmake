# Tests of the program's platform services (src/platform) on Linux: the launcher's search, child
# processes and the atomic file replacement. Included from tests/CMakeLists.txt, which provides
# GoogleTest and tarnwick_test_support.
add_executable(platform_tests
  "${CMAKE_CURRENT_LIST_DIR}/platform/file_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/platform/launcher_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/platform/process_test.cpp")
target_link_libraries(platform_tests PRIVATE tarnwick_platform tarnwick_test_support GTest::gtest_main)
tarnwick_target_options(platform_tests)
tarnwick_add_unit_tests(platform_tests)
