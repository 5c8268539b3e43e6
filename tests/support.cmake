# Helpers shared by the tests (tests/support): temporary folders, child processes, the loopback
# listener, and the result and event helpers. Included from tests/CMakeLists.txt, which provides
# GoogleTest. The result matchers are tried on the shell's results in tests/shell/core, the HTTP
# server in the GTK backend's tests, which use it.
add_library(tarnwick_test_support STATIC
  "${CMAKE_CURRENT_LIST_DIR}/support/file_permissions.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/support/loopback_listener.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/support/process_runner.cpp")
target_link_libraries(tarnwick_test_support PUBLIC GTest::gmock)
tarnwick_include_folders(tarnwick_test_support PUBLIC tests/support)
tarnwick_target_options(tarnwick_test_support)
