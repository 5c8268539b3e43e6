# Tests of the Windows program, cross-built with it and run under Wine: CMake runs each test
# program through CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine.sh, set by scripts/build-windows.sh).
# GoogleTest is cross-built from Debian's googletest sources by the same script. Included from the
# top-level CMakeLists.txt for the Windows build; the folders mirror the tree as on Linux.
find_package(GTest REQUIRED)
include(${PROJECT_SOURCE_DIR}/cmake/UnitTests.cmake)

# The unit tests of the portable libraries and of the shell core, the same as on Linux.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/lib/url_pattern ${CMAKE_BINARY_DIR}/tests/lib/url_pattern)
include(${PROJECT_SOURCE_DIR}/tests/shell/access.cmake)
include(${PROJECT_SOURCE_DIR}/tests/shell/core.cmake)

# lib/url on Windows, where domains that are not ASCII go through the system's icu.dll.
add_executable(url_windows_tests ${PROJECT_SOURCE_DIR}/tests/lib/url/windows_test.cpp)
target_link_libraries(url_windows_tests PRIVATE lib_url GTest::gmock GTest::gtest_main)
tarnwick_include_folders(url_windows_tests PRIVATE tests/support)
tarnwick_target_options(url_windows_tests)
tarnwick_add_unit_tests(url_windows_tests)

add_subdirectory(${PROJECT_SOURCE_DIR}/tests/lib/win32 ${CMAKE_BINARY_DIR}/tests/lib/win32)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/src/platform/win32
                 ${CMAKE_BINARY_DIR}/tests/src/platform/win32)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/src/window_state/win32
                 ${CMAKE_BINARY_DIR}/tests/src/window_state/win32)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/shell/win32 ${CMAKE_BINARY_DIR}/tests/shell/win32)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/e2e/win32 ${CMAKE_BINARY_DIR}/tests/e2e/win32)
