# Tests of the shell core on the headless backend. Included from tests/CMakeLists.txt and
# tests/windows/CMakeLists.txt, which provide GoogleTest.
include(${PROJECT_SOURCE_DIR}/cmake/UnitTests.cmake)
if(NOT TARGET shell_test_access_table)
  # The access table the shell's own tests judge page commands by: an app of no real program.
  add_library(shell_test_access_table STATIC ${PROJECT_SOURCE_DIR}/tests/shell/support/test_access_table.cpp)
  target_link_libraries(shell_test_access_table PUBLIC shell_access GTest::gtest)
  tarnwick_include_folders(shell_test_access_table PUBLIC tests/shell/support)
  tarnwick_target_options(shell_test_access_table)
endif()
add_executable(shell_unit_tests
  "${CMAKE_CURRENT_LIST_DIR}/core/app_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/asset_origin_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/content_security_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/download_name_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/page_bridge_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/page_commands_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/page_policy_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/result_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/contract/window_contract.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/headless/window_contract_test.cpp")
target_link_libraries(shell_unit_tests PRIVATE shell_headless shell_test_access_table GTest::gtest_main)
tarnwick_include_folders(shell_unit_tests PRIVATE tests/shell/contract tests/shell/core)
tarnwick_target_options(shell_unit_tests)
tarnwick_add_unit_tests(shell_unit_tests)
