# The program's embedded assets: the window icon's pixels and the title bar script, both turned
# into constants of the program at build time. Included from src/CMakeLists.txt; needs the
# generators of tools/ (add_subdirectory(tools) at the top level).
include(${CMAKE_CURRENT_LIST_DIR}/../tools/embed_file/embed_file.cmake)

block(SCOPE_FOR VARIABLES)
  get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated/assets")

  # The icon is decoded here, once, so that the program decodes nothing at run time.
  set(icon_png "${root}/icons/window-icon.png")
  set(icon_rgba "${generated}/window-icon.rgba")
  add_custom_command(
    OUTPUT "${icon_rgba}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${generated}"
    COMMAND "$<TARGET_FILE:tarnwick_decode_png>" "${icon_png}" "${icon_rgba}" 512 512
    DEPENDS "${icon_png}" tarnwick_decode_png
    COMMENT "Decoding the window icon"
    VERBATIM)

  # Its 256 x 256 copy, the icon theme's picture of that size: an X window takes no icon as
  # large as 512 x 512, and with the copy at hand nothing is scaled when the window is made.
  set(icon_copy_png "${TARNWICK_ICON_THEME_DIR}/icon-256.png")
  set(icon_copy_rgba "${generated}/window-icon-256.rgba")
  add_custom_command(
    OUTPUT "${icon_copy_rgba}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${generated}"
    COMMAND "$<TARGET_FILE:tarnwick_decode_png>" "${icon_copy_png}" "${icon_copy_rgba}" 256 256
    DEPENDS "${icon_copy_png}" tarnwick_decode_png
    COMMENT "Decoding the window icon's 256 x 256 copy"
    VERBATIM)

  set(sources)
  tarnwick_embed_file("${icon_rgba}" "${generated}" tarnwick::embedded::window_icon_rgba sources)
  tarnwick_embed_file("${icon_copy_rgba}" "${generated}" tarnwick::embedded::window_icon_copy_rgba
                      sources)
  tarnwick_embed_file("${root}/ui/titlebar.js" "${generated}"
                      tarnwick::embedded::title_bar_script_bytes sources)

  add_library(tarnwick_assets STATIC
    "${root}/src/window_icon.cpp"
    "${root}/src/title_bar_script.cpp"
    ${sources})
  target_include_directories(tarnwick_assets PRIVATE "${generated}")
  tarnwick_include_folders(tarnwick_assets PUBLIC src)
  tarnwick_target_options(tarnwick_assets)
  tarnwick_depends_on_host_tools(tarnwick_assets)
endblock()
