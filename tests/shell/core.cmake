# Tests of the shell core, and of the headless backend against the window contract. Included from
# tests/CMakeLists.txt and tests/windows/CMakeLists.txt, which provide GoogleTest (with
# GoogleMock, for the result matchers of tests/support/result_matchers.h).
include(${PROJECT_SOURCE_DIR}/cmake/UnitTests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

# The helpers of tests/support that need nothing but headers, for the tests that the Windows
# build runs too (the rest of tests/support is built on Linux only).
if(NOT TARGET tarnwick_test_headers)
  add_library(tarnwick_test_headers INTERFACE)
  target_link_libraries(tarnwick_test_headers INTERFACE shell_core GTest::gmock)
  tarnwick_include_folders(tarnwick_test_headers INTERFACE tests/support)
endif()

add_executable(shell_core_tests
  "${CMAKE_CURRENT_LIST_DIR}/core/app_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/asset_origin_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/backend_rules_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/content_security_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/download_name_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/dropped_addresses_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/icon_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/page_bridge_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/page_commands_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/origin_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/page_policy_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/resize_border_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/result_matchers_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/result_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/window_limits_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/core/window_reporter_test.cpp")
target_link_libraries(shell_core_tests PRIVATE shell_headless shell_test_access_table tarnwick_test_headers GTest::gtest_main)
tarnwick_include_folders(shell_core_tests PRIVATE tests/shell/core)
tarnwick_target_options(shell_core_tests)
tarnwick_add_unit_tests(shell_core_tests)

# What every backend's windows must do (tests/shell/contract): a library each backend's tests link
# with a maker of that backend's windows; here it runs on the headless backend. An object library:
# its tests register themselves, so every one of its objects must be linked.
add_library(shell_window_contract OBJECT "${CMAKE_CURRENT_LIST_DIR}/contract/window_contract.cpp")
target_link_libraries(shell_window_contract PUBLIC shell_core tarnwick_test_headers GTest::gtest)
tarnwick_include_folders(shell_window_contract PUBLIC tests/shell/contract)
tarnwick_target_options(shell_window_contract)

add_executable(shell_headless_tests "${CMAKE_CURRENT_LIST_DIR}/headless/window_contract_test.cpp")
target_link_libraries(shell_headless_tests PRIVATE shell_headless shell_window_contract GTest::gtest_main)
tarnwick_target_options(shell_headless_tests)
tarnwick_add_unit_tests(shell_headless_tests)
