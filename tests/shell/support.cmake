# The access table the shell's own tests judge page commands by: an app of no real program.
# Included by every file of tests that uses it (tests/shell/access.cmake, tests/shell/core.cmake,
# tests/src/access_table.cmake); it is defined once.
include_guard(GLOBAL)
add_library(shell_test_access_table STATIC "${CMAKE_CURRENT_LIST_DIR}/support/test_access_table.cpp")
target_link_libraries(shell_test_access_table PUBLIC shell_access GTest::gtest)
tarnwick_include_folders(shell_test_access_table PUBLIC tests/shell/support)
tarnwick_target_options(shell_test_access_table)
