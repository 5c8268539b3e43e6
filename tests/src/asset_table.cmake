# Tests of the program's embedded asset table and of the tool that generates it. Included from
# tests/CMakeLists.txt, which provides GoogleTest and tarnwick_test_support.
pkg_check_modules(LIBCRYPTO_TESTS REQUIRED IMPORTED_TARGET libcrypto)

# The table compiled into the program, its hash checked against OpenSSL's SHA-256 and Base64,
# and what the shell's own origin serves from it.
add_executable(asset_table_tests "${CMAKE_CURRENT_LIST_DIR}/asset_table_test.cpp")
target_link_libraries(asset_table_tests PRIVATE
  tarnwick_asset_table tarnwick_assets shell_core gen_asset_table_core PkgConfig::LIBCRYPTO_TESTS
  GTest::gtest_main)
get_filename_component(tarnwick_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
target_compile_definitions(asset_table_tests PRIVATE
  TARNWICK_SOURCE_DIR="${tarnwick_source_dir}"
  TARNWICK_PROGRAM="$<TARGET_FILE:tarnwick-desktop>")
add_dependencies(asset_table_tests tarnwick-desktop)
tarnwick_target_options(asset_table_tests)
tarnwick_add_unit_tests(asset_table_tests)

# Keys, compression and the tool's refusals.
add_executable(asset_table_generator_tests
  "${CMAKE_CURRENT_LIST_DIR}/asset_table_generator_test.cpp")
target_link_libraries(asset_table_generator_tests PRIVATE
  gen_asset_table_core shell_assets tarnwick_test_support GTest::gtest_main)
target_compile_definitions(asset_table_generator_tests PRIVATE
  GEN_ASSET_TABLE="$<TARGET_FILE:gen_asset_table>")
add_dependencies(asset_table_generator_tests gen_asset_table)
tarnwick_target_options(asset_table_generator_tests)
tarnwick_add_unit_tests(asset_table_generator_tests)

# The own origin in a real web view: the program's configuration on the GTK backend, under
# scripts/with-display.sh (Xvfb and openbox). One CTest test for the whole executable, labelled
# like every real-window test.
pkg_check_modules(GTK3_OWN_ORIGIN REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT2GTK_OWN_ORIGIN REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(X11_OWN_ORIGIN REQUIRED IMPORTED_TARGET x11)
find_package(nlohmann_json REQUIRED)
add_executable(own_origin_display_tests
  "${CMAKE_CURRENT_LIST_DIR}/own_origin_display_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/../shell/gtk/display_tools.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/../shell/gtk/web_view_tools.cpp")
target_link_libraries(own_origin_display_tests PRIVATE
  tarnwick_core shell_gtk tarnwick_http_server tarnwick_test_support
  PkgConfig::GTK3_OWN_ORIGIN PkgConfig::WEBKIT2GTK_OWN_ORIGIN PkgConfig::X11_OWN_ORIGIN
  nlohmann_json::nlohmann_json GTest::gtest_main)
tarnwick_include_folders(own_origin_display_tests PRIVATE tests/shell/gtk)
tarnwick_target_options(own_origin_display_tests)
add_test(NAME own_origin_display_tests COMMAND own_origin_display_tests)
set_tests_properties(own_origin_display_tests PROPERTIES
  LABELS "e2e;display" TIMEOUT 300
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../shell/gtk/lsan.supp")
