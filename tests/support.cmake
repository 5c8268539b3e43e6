# Helpers shared by the tests (tests/support): temporary folders, child processes, the loopback
# listener, and the result and event helpers, with their own tests. Included from
# tests/CMakeLists.txt, which provides GoogleTest.
add_library(tarnwick_test_support STATIC
  "${CMAKE_CURRENT_LIST_DIR}/support/file_permissions.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/support/loopback_listener.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/support/process_runner.cpp")
target_link_libraries(tarnwick_test_support PUBLIC GTest::gmock)
tarnwick_include_folders(tarnwick_test_support PUBLIC tests/support)
tarnwick_target_options(tarnwick_test_support)

add_executable(test_support_tests "${CMAKE_CURRENT_LIST_DIR}/support/result_matchers_test.cpp")
target_link_libraries(test_support_tests PRIVATE tarnwick_test_support shell_core GTest::gmock_main)
tarnwick_target_options(test_support_tests)
tarnwick_add_unit_tests(test_support_tests)
