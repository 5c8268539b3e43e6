# Tests of the embedded assets and their generators. Included from the tests' CMakeLists.txt,
# after find_package(GTest) and include(GoogleTest).
include(${CMAKE_CURRENT_LIST_DIR}/../../tools/embed_file/embed_file.cmake)
find_package(PNG REQUIRED)

# Runs a generator with arguments it must refuse, and passes when its output carries the message.
function(tarnwick_expect_refusal name message)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
endfunction()

block(SCOPE_FOR VARIABLES)
  get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  set(here "${root}/tests/src")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated/assets_tests")

  # Fixtures for the generator: one file of every byte value and awkward sequence, and one
  # empty file embedded in the global namespace.
  set(sources)
  tarnwick_embed_file("${here}/data/embed_sample.bin" "${generated}"
                      tarnwick::test_data::embed_sample sources)
  tarnwick_embed_file("${here}/data/empty.bin" "${generated}" empty_file sources)

  add_executable(assets_tests
    "${here}/window_icon_test.cpp"
    "${here}/title_bar_script_test.cpp"
    "${here}/embed_file_test.cpp"
    ${sources})
  target_include_directories(assets_tests PRIVATE "${generated}")
  target_compile_definitions(assets_tests PRIVATE TARNWICK_SOURCE_DIR="${root}")
  target_link_libraries(assets_tests PRIVATE tarnwick_assets PNG::PNG GTest::gtest_main)
  tarnwick_target_options(assets_tests)
  gtest_discover_tests(assets_tests DISCOVERY_TIMEOUT 30)

  # The generators' refusals: each must stop the build with a message that names the fault.
  tarnwick_expect_refusal(embed_file.refuses_a_missing_input
    "embed_file: cannot open ${generated}/missing.bin"
    tarnwick_embed_file "${generated}/missing.bin" "${generated}/out.h" "${generated}/out.cpp"
    ns::name)
  tarnwick_expect_refusal(embed_file.refuses_a_name_that_is_not_cpp
    "embed_file: not a C\\+\\+ qualified name: tarnwick::2nd"
    tarnwick_embed_file "${here}/data/empty.bin" "${generated}/out.h" "${generated}/out.cpp"
    tarnwick::2nd)
  tarnwick_expect_refusal(decode_png.refuses_a_picture_of_another_size
    "decode_png: [^\n]*/icons/window-icon.png is 512 x 512 pixels; 256 x 256 expected"
    tarnwick_decode_png "${root}/icons/window-icon.png" "${generated}/out.rgba" 256 256)
  tarnwick_expect_refusal(decode_png.refuses_a_file_that_is_not_png
    "decode_png: [^\n]*/ui/titlebar.js: Not a PNG file"
    tarnwick_decode_png "${root}/ui/titlebar.js" "${generated}/out.rgba" 512 512)
endblock()
