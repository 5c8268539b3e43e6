# The build-time generators (tools/) run on the build machine. A native build builds them as
# ordinary targets of its own. A cross build (the Windows program, built on Linux) cannot run what
# it compiles, so it builds tools/ a second time as a project of its own with the build machine's
# compiler (<build>/host-tools) and imports the generators it needs from there under the same
# target names. A custom command names its generator as "$<TARGET_FILE:tool>" and the tool in
# DEPENDS, and the target that compiles the output calls tarnwick_depends_on_host_tools().
include_guard(GLOBAL)

# The generators the cross build runs.
set(tarnwick_cross_build_tools
  tarnwick_gen_unicode_tables tarnwick_decode_png tarnwick_embed_file tarnwick_make_icons
  gen_access_table gen_asset_table)

if(NOT CMAKE_CROSSCOMPILING)
  if(TARNWICK_FUZZ)
    # The fuzz build needs only the generators of the parsers' libraries.
    add_subdirectory(tools EXCLUDE_FROM_ALL)
  else()
    add_subdirectory(tools)
  endif()
  function(tarnwick_depends_on_host_tools target)
  endfunction()
  return()
endif()

include(ExternalProject)
set(tarnwick_host_tools_dir "${PROJECT_BINARY_DIR}/host-tools")
set(tarnwick_host_tool_files)
foreach(tool IN LISTS tarnwick_cross_build_tools)
  list(APPEND tarnwick_host_tool_files "${tarnwick_host_tools_dir}/bin/${tool}")
endforeach()
set(tarnwick_host_tool_targets)
foreach(tool IN LISTS tarnwick_cross_build_tools)
  list(APPEND tarnwick_host_tool_targets --target ${tool})
endforeach()
# No toolchain file and no compiler of the cross build reach this project: it is configured for the
# build machine with its default compiler. It is built on every build (a no-op when nothing
# changed), so that a changed generator is rebuilt before it runs.
ExternalProject_Add(host_tools
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${tarnwick_host_tools_dir}"
  CMAKE_ARGS -DTARNWICK_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
             -DTARNWICK_WERROR=${TARNWICK_WERROR}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${tarnwick_host_tools_dir}/bin
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> ${tarnwick_host_tool_targets}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${tarnwick_host_tool_files}
  USES_TERMINAL_BUILD ON)
foreach(tool IN LISTS tarnwick_cross_build_tools)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${tarnwick_host_tools_dir}/bin/${tool}")
endforeach()

function(tarnwick_depends_on_host_tools target)
  add_dependencies(${target} host_tools)
endfunction()
