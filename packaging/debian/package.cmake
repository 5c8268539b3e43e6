# The Debian package, made by CPack's DEB generator from the program's install rules
# (src/resources/install.cmake), with the files Debian's policy asks of every package beside
# them: the copyright file, the Debian changelog and the manual page, compressed as policy says.
#
#   cmake --build build/release --target package
#     build/release/packages/tarnwick-desktop_<version>-<revision>_<architecture>.deb
#
# The dependencies are those dpkg-shlibdeps finds for the executable's libraries. Those files
# belong to the install component "debian", which a plain `cmake --install` leaves out, so an
# installation into a prefix holds the program's files only. Included from the top
# CMakeLists.txt, after the program (Linux only).
include(GNUInstallDirs)

set(TARNWICK_DEBIAN_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(TARNWICK_DEBIAN_MAINTAINER "Tarnwick Desktop maintainers <desktop@tarnwick.com>")

# The changelog is the package's history and says which revision this is: its first entry must
# be this version, or the package would contradict it.
file(STRINGS "${TARNWICK_DEBIAN_DIR}/changelog" first_entry LIMIT_COUNT 1)
if(NOT first_entry MATCHES "^tarnwick-desktop \\(([^)-]+)-([0-9]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first line is not an entry: ${first_entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: its latest entry is version ${CMAKE_MATCH_1}, "
                      "the program is ${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}")
endif()
set(TARNWICK_DEBIAN_REVISION "${CMAKE_MATCH_2}")

find_program(TARNWICK_GZIP gzip REQUIRED)
set(debian_out "${CMAKE_BINARY_DIR}/generated/debian")
configure_file("${TARNWICK_DEBIAN_DIR}/tarnwick-desktop.1.in" "${debian_out}/tarnwick-desktop.1"
               @ONLY)
# Maximum compression and no name or time stamp in the header, so that the same sources make
# the same package.
add_custom_command(
  OUTPUT "${debian_out}/changelog.Debian.gz" "${debian_out}/tarnwick-desktop.1.gz"
  COMMAND "${TARNWICK_GZIP}" -9nc "${TARNWICK_DEBIAN_DIR}/changelog" > "${debian_out}/changelog.Debian.gz"
  COMMAND "${TARNWICK_GZIP}" -9nc "${debian_out}/tarnwick-desktop.1" > "${debian_out}/tarnwick-desktop.1.gz"
  DEPENDS "${TARNWICK_DEBIAN_DIR}/changelog" "${debian_out}/tarnwick-desktop.1"
  COMMENT "Compressing the Debian changelog and the manual page")
add_custom_target(tarnwick_debian_files ALL
  DEPENDS "${debian_out}/changelog.Debian.gz" "${debian_out}/tarnwick-desktop.1.gz")

install(FILES "${TARNWICK_DEBIAN_DIR}/copyright" "${debian_out}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${TARNWICK_EXECUTABLE_NAME}"
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${debian_out}/tarnwick-desktop.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${TARNWICK_EXECUTABLE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TARNWICK_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_DEBIAN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
# The program's own files (component "Unspecified") and Debian's (above) in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEBIAN_PACKAGE_NAME "${TARNWICK_EXECUTABLE_NAME}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TARNWICK_DEBIAN_REVISION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tarnwick interface in a window of its own
Tarnwick Desktop shows the interface of the Tarnwick server, which runs on
this computer, in a window of its own with its own title bar. It starts the
server when it does not answer yet, and reopens the window where it was last
closed.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
