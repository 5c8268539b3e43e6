# Installing the Linux program as a desktop program: `cmake --install <build> --prefix <prefix>`
# puts in place
#   <prefix>/bin/tarnwick-desktop
#   <prefix>/share/applications/<identifier>.desktop
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/<identifier>.png, N = 16 32 48 64 128 256
#   <prefix>/share/metainfo/<identifier>.metainfo.xml
# The desktop entry, the icon and the windows' X class all carry the identifier, so the desktop
# matches a running window to its entry. Included from src/CMakeLists.txt after the program.
include(GNUInstallDirs)

install(TARGETS tarnwick-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(size IN LISTS TARNWICK_ICON_SIZES)
  install(FILES "${TARNWICK_ICON_THEME_DIR}/icon-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${TARNWICK_APP_IDENTIFIER}.png")
endforeach()

configure_file("${TARNWICK_RESOURCES_SOURCE_DIR}/metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/generated/resources/${TARNWICK_APP_IDENTIFIER}.metainfo.xml"
               @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/generated/resources/${TARNWICK_APP_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The entry starts the program by its absolute path, which is known only when installing: the
# prefix may be given then (--prefix), and ~/.local/bin is not on every session's PATH.
install(CODE "
  set(TARNWICK_PRODUCT_NAME \"${TARNWICK_PRODUCT_NAME}\")
  set(TARNWICK_APP_IDENTIFIER \"${TARNWICK_APP_IDENTIFIER}\")
  set(TARNWICK_INSTALLED_EXECUTABLE
      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${TARNWICK_EXECUTABLE_NAME}\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${TARNWICK_APP_IDENTIFIER}.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${TARNWICK_RESOURCES_SOURCE_DIR}/desktop-entry.desktop.in\" \"\${entry}\" @ONLY)
")
