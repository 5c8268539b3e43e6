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

# The own origin in a real web view: the program's configuration on the GTK backend.
tarnwick_program_display_test(own_origin_display_tests
  "${CMAKE_CURRENT_LIST_DIR}/own_origin_display_test.cpp")
