# The program's icon pictures and its Windows resources, made when the program is built.
# Included from src/CMakeLists.txt; needs the generators of tools/.
#
# For the Windows program:
#   TARNWICK_WINDOWS_RC     the resource script (program.rc) to compile into the executable;
#                           it names the manifest and the icon file by absolute path
#   tarnwick_icons          the target that makes the icon file; the resource script depends on it
#   TARNWICK_WINDOWS_RESOURCES_OBJECT  the script compiled by windres into a COFF object
#   tarnwick_resources      (Windows build) links that object into an executable
# The generators are host programs; the cross build of the Windows program runs them from its
# host tools (cmake/HostTools.cmake).
# For the Linux program:
#   TARNWICK_ICON_THEME_DIR the folder of icon-<N>.png, N = 16 32 48 64 128 256
# For both:
#   tarnwick_program_icon   the default window icon (src/platform/program_icon.h), from the icon
#                           group: a resource of the Windows program, compiled into the Linux one
include(${CMAKE_CURRENT_LIST_DIR}/../../tools/embed_file/embed_file.cmake)

# The names are cache entries so that every directory of the build sees them (tests, install).
get_filename_component(TARNWICK_RESOURCES_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(TARNWICK_ICON_THEME_DIR "${CMAKE_BINARY_DIR}/generated/icons" CACHE INTERNAL "")
set(TARNWICK_ICON_FILE "${TARNWICK_ICON_THEME_DIR}/program.ico" CACHE INTERNAL "")
set(TARNWICK_MANIFEST "${TARNWICK_RESOURCES_SOURCE_DIR}/program.manifest" CACHE INTERNAL "")
set(TARNWICK_WINDOWS_RC "${CMAKE_BINARY_DIR}/generated/resources/program.rc" CACHE INTERNAL "")
set(TARNWICK_ICON_SIZES 16 32 48 64 128 256 CACHE INTERNAL "")

block(SCOPE_FOR VARIABLES)
  get_filename_component(root "${TARNWICK_RESOURCES_SOURCE_DIR}/../.." ABSOLUTE)
  set(outputs "${TARNWICK_ICON_FILE}" "${TARNWICK_ICON_THEME_DIR}/bitmaps.ico")
  foreach(size IN LISTS TARNWICK_ICON_SIZES)
    list(APPEND outputs "${TARNWICK_ICON_THEME_DIR}/icon-${size}.png")
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "$<TARGET_FILE:tarnwick_make_icons>" "${root}/icons/window-icon.png" "${TARNWICK_ICON_THEME_DIR}"
    DEPENDS "${root}/icons/window-icon.png" tarnwick_make_icons
    COMMENT "Making the icon pictures from the artwork"
    VERBATIM)
  add_custom_target(tarnwick_icons ALL DEPENDS ${outputs})
  tarnwick_depends_on_host_tools(tarnwick_icons)

  configure_file("${TARNWICK_RESOURCES_SOURCE_DIR}/program.rc.in" "${TARNWICK_WINDOWS_RC}" @ONLY)

  # The default window icon. The Windows program loads it from its icon group resource; the
  # Linux program has the group's bitmaps compiled in and reads them the same way.
  if(TARNWICK_PLATFORM STREQUAL "win32")
    add_library(tarnwick_program_icon STATIC "${root}/src/platform/win32/program_icon.cpp")
    target_link_libraries(tarnwick_program_icon PUBLIC shell_core lib_semver user32 gdi32)
    tarnwick_include_folders(tarnwick_program_icon PUBLIC src/platform)
    tarnwick_target_options(tarnwick_program_icon)
  else()
    set(sources)
    tarnwick_embed_file("${TARNWICK_ICON_THEME_DIR}/bitmaps.ico" "${CMAKE_BINARY_DIR}/generated/resources"
                        tarnwick::embedded::program_icon_group sources)
    add_library(tarnwick_program_icon STATIC
      "${root}/src/platform/posix/program_icon.cpp"
      ${sources})
    target_include_directories(tarnwick_program_icon PRIVATE
                               "${CMAKE_BINARY_DIR}/generated/resources")
    target_link_libraries(tarnwick_program_icon PUBLIC lib_ico shell_core)
    tarnwick_include_folders(tarnwick_program_icon PUBLIC src/platform)
    tarnwick_target_options(tarnwick_program_icon)
  endif()
endblock()

# The resource script compiled with MinGW-w64's windres into a COFF object, so that the tests can
# read the resources back as the Windows loader will see them. The preprocessor is the host's:
# the script includes no header.
find_program(TARNWICK_WINDRES x86_64-w64-mingw32-windres)
find_program(TARNWICK_CPP cpp)
set(TARNWICK_WINDOWS_RESOURCES_OBJECT "${CMAKE_BINARY_DIR}/generated/resources/program-resources.o"
    CACHE INTERNAL "")
if(TARNWICK_WINDRES AND TARNWICK_CPP)
  add_custom_command(
    OUTPUT "${TARNWICK_WINDOWS_RESOURCES_OBJECT}"
    COMMAND "${TARNWICK_WINDRES}" "--preprocessor=${TARNWICK_CPP}" --preprocessor-arg=-xc
            --preprocessor-arg=-DRC_INVOKED -O coff -i "${TARNWICK_WINDOWS_RC}"
            -o "${TARNWICK_WINDOWS_RESOURCES_OBJECT}"
    DEPENDS "${TARNWICK_WINDOWS_RC}" "${TARNWICK_MANIFEST}" "${TARNWICK_ICON_FILE}"
    COMMENT "Compiling the Windows resources"
    VERBATIM)
  add_custom_target(tarnwick_windows_resources ALL DEPENDS "${TARNWICK_WINDOWS_RESOURCES_OBJECT}")
elseif(TARNWICK_PLATFORM STREQUAL "win32")
  message(FATAL_ERROR "The Windows program's resources need MinGW-w64's windres and a C preprocessor "
                      "(binutils-mingw-w64-x86-64 and cpp, scripts/install-deps.sh).")
endif()

if(TARNWICK_PLATFORM STREQUAL "win32")
  # The object goes to the linker whole, as an object file, so every resource in it is kept.
  add_library(tarnwick_resources INTERFACE)
  target_link_libraries(tarnwick_resources INTERFACE "${TARNWICK_WINDOWS_RESOURCES_OBJECT}")
  set_property(TARGET tarnwick_resources PROPERTY INTERFACE_LINK_DEPENDS
               "${TARNWICK_WINDOWS_RESOURCES_OBJECT}")
  add_dependencies(tarnwick_resources tarnwick_windows_resources)
endif()
