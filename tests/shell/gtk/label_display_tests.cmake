# Read by CTest after the discovered tests of shell_gtk_display_tests are defined. The labels
# are set here because gtest_discover_tests flattens a property whose value is a list.
if(shell_gtk_display_tests_TESTS)
  set_tests_properties(${shell_gtk_display_tests_TESTS} PROPERTIES LABELS "e2e;display")
endif()
