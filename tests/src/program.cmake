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

# A real-window test of the program's configuration on the GTK backend, under
# scripts/with-display.sh (Xvfb and openbox): one CTest test for the whole executable, labelled
# like every real-window test.
pkg_check_modules(GTK3_PROGRAM_DISPLAY REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT2GTK_PROGRAM_DISPLAY REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(X11_PROGRAM_DISPLAY REQUIRED IMPORTED_TARGET x11)
find_package(nlohmann_json REQUIRED)
function(tarnwick_program_display_test name source)
  add_executable(${name} "${source}"
    "${PROJECT_SOURCE_DIR}/tests/shell/gtk/display_tools.cpp"
    "${PROJECT_SOURCE_DIR}/tests/shell/gtk/web_view_tools.cpp")
  target_link_libraries(${name} PRIVATE
    tarnwick_core shell_gtk tarnwick_http_server tarnwick_test_support
    PkgConfig::GTK3_PROGRAM_DISPLAY PkgConfig::WEBKIT2GTK_PROGRAM_DISPLAY
    PkgConfig::X11_PROGRAM_DISPLAY nlohmann_json::nlohmann_json GTest::gtest_main)
  tarnwick_include_folders(${name} PRIVATE tests/shell/gtk)
  tarnwick_target_options(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "e2e;display" TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/shell/gtk/lsan.supp")
endfunction()

# What the main window prints: the program's window printed to a PDF file, read back with
# pdftotext (poppler-utils).
tarnwick_program_display_test(print_display_tests "${CMAKE_CURRENT_LIST_DIR}/print_display_test.cpp")
