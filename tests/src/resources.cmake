# Tests of the program's identity, configuration and icon pictures. Included from the tests'
# CMakeLists.txt, after find_package(GTest) and include(GoogleTest).
find_package(PNG REQUIRED)

add_executable(identity_tests
  ${CMAKE_CURRENT_LIST_DIR}/embedded_config_test.cpp)
target_compile_definitions(identity_tests PRIVATE TARNWICK_ICON_THEME_DIR="${TARNWICK_ICON_THEME_DIR}")
target_link_libraries(identity_tests PRIVATE tarnwick_core tarnwick_test_support PNG::PNG GTest::gtest_main)
add_dependencies(identity_tests tarnwick_icons)
tarnwick_target_options(identity_tests)
tarnwick_add_unit_tests(identity_tests)

# The icon file reader of lib/ico against the files the icon generator (tools/make_icons) writes.
add_executable(ico_tests ${CMAKE_CURRENT_LIST_DIR}/icon_file_test.cpp)
target_link_libraries(ico_tests PRIVATE lib_ico make_icons_core tarnwick_test_support GTest::gtest_main)
tarnwick_target_options(ico_tests)
tarnwick_add_unit_tests(ico_tests)

# The Windows resources, compiled by windres (src/resources/resources.cmake) and read back with
# pefile from a DLL linked around them. Without windres the test is still there, and fails: a
# build that cannot check the resources must not report them as checked.
find_program(TARNWICK_MINGW_LD x86_64-w64-mingw32-ld)
# Debian's python3, which has python3-pefile; a python3 of its own earlier on PATH may not.
find_program(TARNWICK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TARNWICK_WINDRES AND TARNWICK_CPP AND TARNWICK_MINGW_LD AND TARNWICK_SYSTEM_PYTHON)
  add_test(NAME windows_resources
           COMMAND "${TARNWICK_SYSTEM_PYTHON}" -m unittest -v windows_resources_test
           WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}/../resources")
  set_tests_properties(windows_resources PROPERTIES
    ENVIRONMENT "RESOURCES_OBJECT=${TARNWICK_WINDOWS_RESOURCES_OBJECT};MINGW_LD=${TARNWICK_MINGW_LD};PYTHONDONTWRITEBYTECODE=1")
else()
  add_test(NAME windows_resources
           COMMAND sh -c "echo 'MinGW-w64 windres and ld are missing: install binutils-mingw-w64-x86-64 (scripts/install-deps.sh)' >&2; exit 1")
endif()

# The installation into a temporary prefix, checked by the desktop's own validators.
add_test(NAME install
         COMMAND "${TARNWICK_SYSTEM_PYTHON}" -m unittest -v install_test
         WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}/../install")
set_tests_properties(install PROPERTIES
  ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};CMAKE=${CMAKE_COMMAND};PYTHONDONTWRITEBYTECODE=1")
