# The embedded asset table, part of the program's embedded configuration: gen_asset_table
# compresses the files of the front-end folder ui/ with Brotli and computes the title bar
# script's content-security hash when the program is built; the library tarnwick_asset_table
# compiles the generated source (embedded_asset_table(), src/asset_table.h). The program holds
# no uncompressed copy of the page. The title bar script is the same file that assets.cmake
# embeds as the plain text the window injects.
# Included from src/CMakeLists.txt; needs the targets gen_asset_table and shell_assets.

set(TARNWICK_UI_DIR "${CMAKE_CURRENT_LIST_DIR}/../ui")
cmake_path(NORMAL_PATH TARNWICK_UI_DIR)
# Table order: the script, then the page.
set(TARNWICK_UI_FILES "${TARNWICK_UI_DIR}/titlebar.js" "${TARNWICK_UI_DIR}/index.html")

set(TARNWICK_ASSET_TABLE_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/asset_table.cpp")
add_custom_command(
  OUTPUT "${TARNWICK_ASSET_TABLE_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND "$<TARGET_FILE:gen_asset_table>" --folder "${TARNWICK_UI_DIR}" --name tarnwick::embedded_asset_table
          --output "${TARNWICK_ASSET_TABLE_SOURCE}" ${TARNWICK_UI_FILES}
  DEPENDS gen_asset_table ${TARNWICK_UI_FILES}
  COMMENT "Compressing the front end into the embedded asset table"
  VERBATIM)

add_library(tarnwick_asset_table STATIC "${TARNWICK_ASSET_TABLE_SOURCE}")
target_link_libraries(tarnwick_asset_table PUBLIC shell_assets)
tarnwick_target_options(tarnwick_asset_table)
tarnwick_depends_on_host_tools(tarnwick_asset_table)
