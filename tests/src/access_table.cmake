# Tests of the program's access table and of the tool that derives it. Included from
# tests/CMakeLists.txt, which provides GoogleTest and tarnwick_test_support.

include(${CMAKE_CURRENT_LIST_DIR}/../shell/support.cmake)

# The table compiled into the program equals the one its capability describes.
add_executable(access_table_tests
  "${CMAKE_CURRENT_LIST_DIR}/access_table_test.cpp")
target_link_libraries(access_table_tests PRIVATE tarnwick_access_table shell_test_access_table GTest::gtest_main)
tarnwick_target_options(access_table_tests)
tarnwick_add_unit_tests(access_table_tests)

# The derivation rule, the emitted source and the tool's failure messages.
add_executable(access_table_generator_tests
  "${CMAKE_CURRENT_LIST_DIR}/access_table_generator_test.cpp")
target_link_libraries(access_table_generator_tests PRIVATE
  gen_access_table_core tarnwick_test_support GTest::gtest_main)
set(tarnwick_config_dir "${CMAKE_CURRENT_LIST_DIR}/../../config")
cmake_path(NORMAL_PATH tarnwick_config_dir)
target_compile_definitions(access_table_generator_tests PRIVATE
  TARNWICK_CONFIG_DIR="${tarnwick_config_dir}"
  GEN_ACCESS_TABLE="$<TARGET_FILE:gen_access_table>")
add_dependencies(access_table_generator_tests gen_access_table)
tarnwick_target_options(access_table_generator_tests)
tarnwick_add_unit_tests(access_table_generator_tests)
