# Install rules and the Debian package (CPack's DEB generator), for the
# restaurant's computer. Built by scripts/package.sh:
#   cpack -G DEB  ->  gustel-tablet_<version>_<arch>.deb
#
# Layout (prefix /usr):
#   lib/gustel-tablet/gustel-tablet         the program; finds the client
#   lib/gustel-tablet/libVelmClientServ.so  library beside it (RPATH $ORIGIN)
#   lib/gustel-tablet/tablet-sim            the tablet simulator
#   bin/gustel-tablet                       link to the program
#   share/applications/gustel-tablet.desktop         menu entry
#   /etc/xdg/autostart/gustel-tablet.desktop         starts it at login
#   share/icons/hicolor/{scalable,64x64}/apps/       icon
#   share/doc/gustel-tablet/                         README.md and its pictures
# The targets are referred to by name; nothing here depends on how they are
# built.
if(NOT (TARGET gustel-tablet AND TARGET tablet-sim AND TARGET VelmClientServ))
  return()
endif()

set(GUSTEL_VERSION "1.0.0" CACHE STRING "Version of the gustel-tablet package")
set(GUSTEL_PKG_LIBDIR lib/gustel-tablet)
set(GUSTEL_PKG_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

# The client library is a private library of the program: both executables
# look for it in their own folder, also after installation.
set_target_properties(gustel-tablet tablet-sim PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS gustel-tablet tablet-sim RUNTIME DESTINATION ${GUSTEL_PKG_LIBDIR} COMPONENT gustel)
install(TARGETS VelmClientServ LIBRARY DESTINATION ${GUSTEL_PKG_LIBDIR} COMPONENT gustel NAMELINK_SKIP)

# /usr/bin/gustel-tablet, a relative link to the program; $ORIGIN follows
# the link to the program's own folder.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${GUSTEL_PKG_LIBDIR}/gustel-tablet ${CMAKE_BINARY_DIR}/packaging/gustel-tablet SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/gustel-tablet DESTINATION bin COMPONENT gustel)

install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet.desktop DESTINATION share/applications COMPONENT gustel)
install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME gustel-tablet.desktop COMPONENT gustel)
install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT gustel)
install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet-64.png DESTINATION share/icons/hicolor/64x64/apps
        RENAME gustel-tablet.png COMPONENT gustel)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../README.md DESTINATION share/doc/gustel-tablet COMPONENT gustel)
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/../docs/ DESTINATION share/doc/gustel-tablet/docs COMPONENT gustel
        FILES_MATCHING PATTERN "*.png")

# The autostart entry is a configuration file: a change made on the
# restaurant's computer survives an upgrade.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/gustel-tablet.desktop\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gustel-tablet)
set(CPACK_PACKAGE_VERSION ${GUSTEL_VERSION})
set(CPACK_PACKAGE_CONTACT "Gustel Tablet maintainers <gustel-tablet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "relay of the waiters' tablets to the kitchen and the restaurant system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the order rows and bill requests that the waiters' tablets write into a\n"
    "small Firebird database, prints kitchen tickets, copies the items into the\n"
    "restaurant system's main database and prints bill checks. Started at login.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The databases may live on another computer's server.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS firebird3.0-server)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL gustel)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
