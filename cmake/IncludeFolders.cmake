# Include roots. Every file includes others by their path from the top of the tree
# ("lib/url/url.h", "shell/core/app.h"), but no target sees the whole tree: a target sees the
# folders it declares and those its linked libraries declare PUBLIC, and nothing else. The layers
# therefore hold by construction: a file in lib/ that includes "shell/..." or "src/..." does not
# compile, because no library of lib/ links one of shell/ or src/.
#
# For each declared folder the configure step makes <build>/include-roots/<folder with _>/<folder>,
# a symbolic link to the folder in the source tree, and adds the directory above it as an include
# directory. The link keeps the include spelled from the top of the tree while the include
# directory holds only that one folder.
include_guard(GLOBAL)

# tarnwick_include_folders(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
# <folder> is relative to the top of the source tree, for example lib/url.
function(tarnwick_include_folders target scope)
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "tarnwick_include_folders(${target}): no folder ${folder} in the source tree")
    endif()
    string(REPLACE "/" "_" key "${folder}")
    set(root "${PROJECT_BINARY_DIR}/include-roots/${key}")
    if(NOT IS_SYMLINK "${root}/${folder}")
      get_filename_component(parent "${root}/${folder}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()
