# Tests of the embedded assets and their generators. Included from the tests' CMakeLists.txt,
# after find_package(GTest) and include(GoogleTest).
include(${CMAKE_CURRENT_LIST_DIR}/../../tools/embed_file/embed_file.cmake)
find_package(PNG REQUIRED)
# The title bar script's tests run it in a JavaScriptCore context.
pkg_check_modules(JAVASCRIPTCORE_TESTS REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)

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

  # Fixtures for the icon decoder: small pictures whose every pixel differs in each channel, so
  # that a swapped channel, a lost alpha or a wrong row order shows in the decoded bytes. They go
  # through the same decoder and embedding as the window icon.
  foreach(fixture "rgba-3x2.png;3;2;rgba_3x2" "rgb-2x1.png;2;1;rgb_2x1")
    list(GET fixture 0 file)
    list(GET fixture 1 width)
    list(GET fixture 2 height)
    list(GET fixture 3 name)
    add_custom_command(
      OUTPUT "${generated}/${name}.rgba"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${generated}"
      COMMAND tarnwick_decode_png "${here}/data/${file}" "${generated}/${name}.rgba" ${width}
              ${height}
      DEPENDS "${here}/data/${file}" tarnwick_decode_png
      COMMENT "Decoding the icon decoder's fixture ${file}"
      VERBATIM)
    tarnwick_embed_file("${generated}/${name}.rgba" "${generated}"
                        tarnwick::test_data::${name} sources)
  endforeach()

  add_executable(assets_tests
    "${here}/window_icon_test.cpp"
    "${here}/title_bar_script_test.cpp"
    "${here}/embed_file_test.cpp"
    ${sources})
  target_include_directories(assets_tests PRIVATE "${generated}")
  target_compile_definitions(assets_tests PRIVATE TARNWICK_SOURCE_DIR="${root}"
                             TARNWICK_ICON_THEME_DIR="${TARNWICK_ICON_THEME_DIR}")
  target_link_libraries(assets_tests PRIVATE tarnwick_assets lib_handle PNG::PNG
                        PkgConfig::JAVASCRIPTCORE_TESTS GTest::gtest_main)
  tarnwick_target_options(assets_tests)
  # The JavaScriptCore context's process-wide tables are known to the sanitizer build's leak
  # checker (tests/shell/gtk/lsan.supp).
  tarnwick_add_unit_tests(assets_tests
    PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${root}/tests/shell/gtk/lsan.supp")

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
