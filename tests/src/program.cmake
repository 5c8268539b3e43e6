# Tests of the program's entry sequence and main window (tarnwick_core, on the headless backend)
# and of its server bootstrap. Included from tests/CMakeLists.txt, which provides GoogleTest and
# tarnwick_test_support.
add_executable(program_tests
  "${CMAKE_CURRENT_LIST_DIR}/entry_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp")
target_link_libraries(program_tests PRIVATE tarnwick_core shell_headless tarnwick_test_support GTest::gtest_main)
tarnwick_target_options(program_tests)
tarnwick_add_unit_tests(program_tests)

# The port, the probe, the launcher and the wait, against listeners on 127.0.0.1.
add_executable(server_bootstrap_tests "${CMAKE_CURRENT_LIST_DIR}/server_bootstrap_test.cpp")
target_link_libraries(server_bootstrap_tests PRIVATE tarnwick_bootstrap tarnwick_test_support GTest::gtest_main)
tarnwick_target_options(server_bootstrap_tests)
tarnwick_add_unit_tests(server_bootstrap_tests)
