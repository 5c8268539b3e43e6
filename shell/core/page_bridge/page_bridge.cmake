# The page-command bridge, part of shell_core: the protocol both backends speak, and the page-side
# scripts (the .js files here), embedded at build time. Included from shell/CMakeLists.txt.
include(${PROJECT_SOURCE_DIR}/tools/embed_file/embed_file.cmake)

block(SCOPE_FOR VARIABLES)
  set(generated "${CMAKE_BINARY_DIR}/generated/page_bridge")
  set(scripts)
  tarnwick_embed_file("${CMAKE_CURRENT_LIST_DIR}/gtk/main_world.js" "${generated}"
                      shell::page_bridge::embedded::main_world_js scripts)
  tarnwick_embed_file("${CMAKE_CURRENT_LIST_DIR}/gtk/isolated_world.js" "${generated}"
                      shell::page_bridge::embedded::isolated_world_js scripts)
  tarnwick_embed_file("${CMAKE_CURRENT_LIST_DIR}/win32/web_messages.js" "${generated}"
                      shell::page_bridge::embedded::web_messages_js scripts)
  target_sources(shell_core PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/protocol.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/script.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/web_message.cpp"
    ${scripts})
  target_include_directories(shell_core PRIVATE "${generated}")
  tarnwick_depends_on_host_tools(shell_core)
endblock()
