# The Windows installer, made by the cross build with makensis (Debian's nsis):
#   <build>/packages/<program>-<version>-setup.exe
# It carries what `cmake --install --strip` puts in bin/ (the program and the web view's loader
# library), staged into the build tree first, and the script installer.nsi.in filled in with the
# identity of the configuration (cmake/Identity.cmake). makensis's warnings are errors. Included
# from the top CMakeLists.txt, after the program (Windows only).
find_program(TARNWICK_MAKENSIS makensis)
if(NOT TARNWICK_MAKENSIS)
  message(FATAL_ERROR "The Windows installer needs makensis (nsis, scripts/install-deps.sh).")
endif()

# TARNWICK_INSTALLER is the setup program, TARNWICK_INSTALLER_STAGE the folder of the files it
# carries (for the tests, tests/packaging).
block(SCOPE_FOR VARIABLES PROPAGATE TARNWICK_INSTALLER TARNWICK_INSTALLER_STAGE)
  set(out "${CMAKE_BINARY_DIR}/installer")
  set(stage_prefix "${out}/stage")
  set(TARNWICK_INSTALLER_STAGE "${stage_prefix}/bin")
  get_filename_component(TARNWICK_INSTALLER_LOADER_NAME "${TARNWICK_WEBVIEW2_LOADER}" NAME)
  set(TARNWICK_INSTALLER
      "${CMAKE_BINARY_DIR}/packages/${TARNWICK_EXECUTABLE_NAME}-${TARNWICK_VERSION}-setup.exe")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/installer.nsi.in" "${out}/installer.nsi" @ONLY)

  add_custom_command(
    OUTPUT "${TARNWICK_INSTALLER}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage_prefix}"
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${stage_prefix}" --strip
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packages"
    COMMAND "${TARNWICK_MAKENSIS}" -V2 -WX -NOCD "${out}/installer.nsi"
    DEPENDS "${out}/installer.nsi" tarnwick-desktop "${TARNWICK_WEBVIEW2_LOADER}"
            "${TARNWICK_ICON_FILE}"
    WORKING_DIRECTORY "${out}"
    COMMENT "Making the installer ${TARNWICK_EXECUTABLE_NAME}-${TARNWICK_VERSION}-setup.exe"
    VERBATIM)
  add_custom_target(tarnwick_installer ALL DEPENDS "${TARNWICK_INSTALLER}")
  add_dependencies(tarnwick_installer tarnwick_icons)
endblock()
