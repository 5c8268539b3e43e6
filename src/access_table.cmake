# The access table, part of the program's embedded configuration: gen_access_table derives it
# from the capability files and the permission catalogue when the program is built, and the
# library tarnwick_access_table compiles the generated description (build_access_table()).
# Included from src/CMakeLists.txt; needs the targets gen_access_table (tools/gen_access_table)
# and shell_access (shell/access).

set(TARNWICK_CONFIG_DIR "${CMAKE_CURRENT_LIST_DIR}/../config")
cmake_path(NORMAL_PATH TARNWICK_CONFIG_DIR)

# A capability file added to or removed from the folder changes the table, so the folder's
# listing is read again at every build.
file(GLOB TARNWICK_CAPABILITY_FILES CONFIGURE_DEPENDS "${TARNWICK_CONFIG_DIR}/capabilities/*.json")
file(GLOB TARNWICK_PERMISSION_FILES CONFIGURE_DEPENDS "${TARNWICK_CONFIG_DIR}/permissions/*.json")
list(SORT TARNWICK_CAPABILITY_FILES)
list(SORT TARNWICK_PERMISSION_FILES)

set(TARNWICK_ACCESS_TABLE_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/access_table_description.cpp")
set(tarnwick_catalogue_arguments)
foreach(file IN LISTS TARNWICK_PERMISSION_FILES)
  list(APPEND tarnwick_catalogue_arguments --catalogue "${file}")
endforeach()

add_custom_command(
  OUTPUT "${TARNWICK_ACCESS_TABLE_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND "$<TARGET_FILE:gen_access_table>" ${tarnwick_catalogue_arguments}
          --output "${TARNWICK_ACCESS_TABLE_SOURCE}" ${TARNWICK_CAPABILITY_FILES}
  DEPENDS gen_access_table ${TARNWICK_CAPABILITY_FILES} ${TARNWICK_PERMISSION_FILES}
  COMMENT "Deriving the access table from the capability files"
  VERBATIM)

add_library(tarnwick_access_table STATIC
  "${CMAKE_CURRENT_LIST_DIR}/access_table.cpp"
  "${TARNWICK_ACCESS_TABLE_SOURCE}")
target_link_libraries(tarnwick_access_table PUBLIC shell_access)
tarnwick_include_folders(tarnwick_access_table PUBLIC src)
tarnwick_target_options(tarnwick_access_table)
tarnwick_depends_on_host_tools(tarnwick_access_table)
