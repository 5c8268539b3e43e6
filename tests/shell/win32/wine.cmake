# The Win32 + WebView2 backend's tests under Wine. Included from CMakeLists.txt beside it in the
# Windows build.
# The per-user known folders and the web view runtime check.
add_executable(shell_win32_tests known_folders_test.cpp runtime_check_test.cpp)
target_link_libraries(shell_win32_tests PRIVATE shell_win32_folders shell_win32_runtime
                      GTest::gmock GTest::gtest_main)
tarnwick_include_folders(shell_win32_tests PRIVATE tests/support)
tarnwick_target_options(shell_win32_tests)
tarnwick_add_unit_tests(shell_win32_tests)
set_tests_properties(shell_win32_tests PROPERTIES TIMEOUT 120)

# The window layer of the Windows backend with real windows, on the X display
# scripts/with-display.sh provides (the tests skip themselves without one).
add_executable(windows_window_tests window_test.cpp window_contract_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/shell/contract/window_contract.cpp)
target_link_libraries(windows_window_tests PRIVATE shell_win32_window GTest::gmock GTest::gtest_main)
tarnwick_include_folders(windows_window_tests PRIVATE tests/shell/contract tests/shell/win32
                         tests/support)
tarnwick_target_options(windows_window_tests)
add_test(NAME windows_window_tests COMMAND windows_window_tests)
set_tests_properties(windows_window_tests PROPERTIES LABELS "wine;display" TIMEOUT 180)

# The parts of the WebView2 backend that need no web view runtime: the page bridge, the loader
# library (installed beside the test as beside the program) and the environment's options.
add_executable(windows_web_view_tests page_bridge_test.cpp web_view_test.cpp)
target_link_libraries(windows_web_view_tests PRIVATE shell_win32 GTest::gmock GTest::gtest_main)
tarnwick_include_folders(windows_web_view_tests PRIVATE tests/support)
tarnwick_target_options(windows_web_view_tests)
tarnwick_install_webview_loader(windows_web_view_tests)
add_test(NAME windows_web_view_tests COMMAND windows_web_view_tests)
set_tests_properties(windows_web_view_tests PROPERTIES LABELS wine TIMEOUT 120)

# The same window tests at 150 % scale.
add_test(NAME window_scale_wine_test
         COMMAND python3 -m unittest -v window_scale_wine_test
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(window_scale_wine_test PROPERTIES
  LABELS "wine;display" TIMEOUT 240
  ENVIRONMENT "TARNWICK_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};TARNWICK_WINDOW_TESTS_EXE=$<TARGET_FILE:windows_window_tests>;PYTHONDONTWRITEBYTECODE=1")

# The maximise tests again on a work area smaller than the screen.
add_test(NAME window_work_area_wine_test
         COMMAND python3 -m unittest -v window_work_area_wine_test
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(window_work_area_wine_test PROPERTIES
  LABELS "wine;display" TIMEOUT 120
  ENVIRONMENT "TARNWICK_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};TARNWICK_WINDOW_TESTS_EXE=$<TARGET_FILE:windows_window_tests>;PYTHONDONTWRITEBYTECODE=1")

# The backend as the shell drives it: its loop, its folders, and a window whose web view cannot
# be made (the test records a runtime version in the registry for that one, and removes it).
add_executable(windows_backend_tests backend_test.cpp)
target_link_libraries(windows_backend_tests PRIVATE shell_win32 GTest::gmock GTest::gtest_main)
tarnwick_include_folders(windows_backend_tests PRIVATE tests/support)
tarnwick_target_options(windows_backend_tests)
tarnwick_install_webview_loader(windows_backend_tests)
add_test(NAME windows_backend_tests COMMAND windows_backend_tests)
set_tests_properties(windows_backend_tests PROPERTIES LABELS "wine;display" TIMEOUT 120)

# The stand-in web view runtime and the whole program run with it.
add_subdirectory(webview_stand_in)
