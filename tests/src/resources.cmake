# Tests of the program's identity, configuration and icon pictures. Included from the tests'
# CMakeLists.txt, after find_package(GTest) and include(GoogleTest).
find_package(PNG REQUIRED)

add_executable(identity_tests
  ${CMAKE_CURRENT_LIST_DIR}/embedded_config_test.cpp)
target_compile_definitions(identity_tests PRIVATE TARNWICK_ICON_THEME_DIR="${TARNWICK_ICON_THEME_DIR}")
target_link_libraries(identity_tests PRIVATE tarnwick_core PNG::PNG GTest::gtest_main)
add_dependencies(identity_tests tarnwick_icons)
tarnwick_target_options(identity_tests)
gtest_discover_tests(identity_tests DISCOVERY_TIMEOUT 30)
