# Read by CTest after the discovered tests of shell_gtk_display_tests are defined. The labels
# are set here because gtest_discover_tests flattens a property whose value is a list. The
# sanitizer build's leak checker is told which libraries keep memory for the whole process, and
# not to list the suppressions it used: the tests compare what a probe writes to standard error.
if(shell_gtk_display_tests_TESTS)
  set_tests_properties(${shell_gtk_display_tests_TESTS} PROPERTIES
    LABELS "e2e;display"
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
endif()
