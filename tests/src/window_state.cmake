# Tests of the window state (src/window_state): the file's reader and writer, the plugin on the
# headless backend, and the data safety trials of the save. Included from tests/CMakeLists.txt,
# which provides GoogleTest and tarnwick_test_support.
add_executable(state_file_tests "${CMAKE_CURRENT_LIST_DIR}/window_state/state_file_test.cpp")
target_link_libraries(state_file_tests PRIVATE tarnwick_window_state tarnwick_test_support GTest::gtest_main)
tarnwick_include_folders(state_file_tests PRIVATE tests/src/window_state)
tarnwick_target_options(state_file_tests)
tarnwick_add_unit_tests(state_file_tests)

add_executable(window_state_tests "${CMAKE_CURRENT_LIST_DIR}/window_state/window_state_test.cpp")
# The plugin is judged against the program's own access table too, which grants none of it.
target_link_libraries(window_state_tests PRIVATE tarnwick_window_state_plugin tarnwick_access_table shell_headless
                      tarnwick_test_support GTest::gtest_main)
tarnwick_target_options(window_state_tests)
tarnwick_add_unit_tests(window_state_tests)

# Data safety trials: a driver saves the file over and over while the trials kill it, limit its
# file size or make its folder read-only.
add_executable(save_trial_driver "${CMAKE_CURRENT_LIST_DIR}/window_state/save_trial_driver.cpp")
target_link_libraries(save_trial_driver PRIVATE tarnwick_window_state tarnwick_test_support)
tarnwick_include_folders(save_trial_driver PRIVATE tests/src/window_state)
tarnwick_target_options(save_trial_driver)
add_executable(save_trial_tests "${CMAKE_CURRENT_LIST_DIR}/window_state/save_trial_test.cpp")
target_link_libraries(save_trial_tests PRIVATE tarnwick_window_state tarnwick_test_support GTest::gtest_main)
target_compile_definitions(save_trial_tests PRIVATE SAVE_TRIAL_DRIVER="$<TARGET_FILE:save_trial_driver>")
add_dependencies(save_trial_tests save_trial_driver)
tarnwick_include_folders(save_trial_tests PRIVATE tests/src/window_state)
tarnwick_target_options(save_trial_tests)
# They start some 200 saving processes; they run in the release build only (label "trial"),
# as the sanitizer build adds nothing to them but time.
tarnwick_add_unit_tests(save_trial_tests PROPERTIES LABELS trial TIMEOUT 120)
