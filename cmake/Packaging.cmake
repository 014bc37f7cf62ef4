# Install rules and the Debian package (CPack's DEB generator), for the
# restaurant's computer. Built by scripts/package.sh (with the distribution's
# hardening flags), checked with lintian by tests/package/package_test.sh:
#   cpack -G DEB  ->  gustel-tablet_<version>-<revision>_<arch>.deb
#
# Layout (prefix /usr):
#   lib/gustel-tablet/gustel-tablet         the program; finds the client
#   lib/gustel-tablet/libVelmClientServ.so  library beside it (RUNPATH $ORIGIN)
#   bin/tablet-sim                          the tablet simulator
#   bin/gustel-tablet                       link to the program
#   lib/gustel-tablet/tablet-sim            link to the simulator (its place
#                                           in the package's first version)
#   share/man/man1/{gustel-tablet,tablet-sim}.1.gz   manual pages
#   share/applications/gustel-tablet.desktop         menu entry
#   /etc/xdg/autostart/gustel-tablet.desktop         starts it at login
#   share/icons/hicolor/{scalable,64x64}/apps/       icon
#   share/doc/gustel-tablet/                         copyright, changelog.Debian.gz,
#                                                    README.md and its pictures
# The targets are referred to by name; nothing here depends on how they are
# built.
if(NOT (TARGET gustel-tablet AND TARGET tablet-sim AND TARGET VelmClientServ))
  return()
endif()

# GUSTEL_VERSION and GUSTEL_PKG_REVISION: the changelog's latest entry, read
# by the top CMakeLists.txt.
# The package's maintainer: the Maintainer field, the changelog's trailer
# lines and the copyright file's contact all take it from here.
set(GUSTEL_MAINTAINER "Gustel Tablet maintainers <pacotes@gustel-tablet.example>")
set(GUSTEL_PKG_LIBDIR lib/gustel-tablet)
set(GUSTEL_PKG_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(GUSTEL_PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
set(GUSTEL_DOC share/doc/gustel-tablet)

# The client library is a private library of the program, found through the
# program's RUNPATH ($ORIGIN), also after installation; ldconfig has nothing
# to do with it. tablet-sim does not use it.
set_target_properties(gustel-tablet PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS gustel-tablet RUNTIME DESTINATION ${GUSTEL_PKG_LIBDIR} COMPONENT gustel)
install(TARGETS VelmClientServ LIBRARY DESTINATION ${GUSTEL_PKG_LIBDIR} COMPONENT gustel NAMELINK_SKIP)
install(TARGETS tablet-sim RUNTIME DESTINATION bin COMPONENT gustel)
# A stripped install (cpack, cmake --install --strip) also drops the
# compiler's notes, as Debian's own packages do (dh_strip).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(f ${GUSTEL_PKG_LIBDIR}/gustel-tablet ${GUSTEL_PKG_LIBDIR}/libVelmClientServ.so bin/tablet-sim)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT gustel)

# Relative links: /usr/bin/gustel-tablet to the program ($ORIGIN follows the
# link to the program's own folder), and tablet-sim's first place to /usr/bin.
file(MAKE_DIRECTORY ${GUSTEL_PKG_OUT}/bin ${GUSTEL_PKG_OUT}/lib)
file(CREATE_LINK ../${GUSTEL_PKG_LIBDIR}/gustel-tablet ${GUSTEL_PKG_OUT}/bin/gustel-tablet SYMBOLIC)
file(CREATE_LINK ../../bin/tablet-sim ${GUSTEL_PKG_OUT}/lib/tablet-sim SYMBOLIC)
install(FILES ${GUSTEL_PKG_OUT}/bin/gustel-tablet DESTINATION bin COMPONENT gustel)
install(FILES ${GUSTEL_PKG_OUT}/lib/tablet-sim DESTINATION ${GUSTEL_PKG_LIBDIR} COMPONENT gustel)

# Files compressed as Debian wants them: gzip -9n (no name, no time stamp).
function(gustel_gzip source target)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# Manual pages, section 1.
foreach(page gustel-tablet tablet-sim)
  configure_file(${GUSTEL_PKG_DIR}/${page}.1.in ${GUSTEL_PKG_OUT}/${page}.1 @ONLY)
  gustel_gzip(${GUSTEL_PKG_OUT}/${page}.1 ${GUSTEL_PKG_OUT}/${page}.1.gz)
  install(FILES ${GUSTEL_PKG_OUT}/${page}.1.gz DESTINATION share/man/man1 COMPONENT gustel)
endforeach()

# copyright (Debian's machine-readable form) and the package's changelog.
configure_file(${GUSTEL_PKG_DIR}/copyright.in ${GUSTEL_PKG_OUT}/copyright @ONLY)
configure_file(${GUSTEL_PKG_DIR}/changelog.in ${GUSTEL_PKG_OUT}/changelog.Debian @ONLY)
gustel_gzip(${GUSTEL_PKG_OUT}/changelog.Debian ${GUSTEL_PKG_OUT}/changelog.Debian.gz)
install(FILES ${GUSTEL_PKG_OUT}/copyright ${GUSTEL_PKG_OUT}/changelog.Debian.gz DESTINATION ${GUSTEL_DOC}
        COMPONENT gustel)

install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet.desktop DESTINATION share/applications COMPONENT gustel)
install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME gustel-tablet.desktop COMPONENT gustel)
install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT gustel)
install(FILES ${GUSTEL_PKG_DIR}/gustel-tablet-64.png DESTINATION share/icons/hicolor/64x64/apps
        RENAME gustel-tablet.png COMPONENT gustel)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../README.md DESTINATION ${GUSTEL_DOC} COMPONENT gustel)
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/../docs/ DESTINATION ${GUSTEL_DOC}/docs COMPONENT gustel
        FILES_MATCHING PATTERN "*.png")

# The autostart entry is a configuration file: a change made on the
# restaurant's computer survives an upgrade.
file(WRITE ${GUSTEL_PKG_OUT}/conffiles "/etc/xdg/autostart/gustel-tablet.desktop\n")

# The package's dependencies, from dpkg-shlibdeps on the built files. CPack
# can run it itself (CPACK_DEBIAN_PACKAGE_SHLIBDEPS), but then it also adds
# maintainer scripts that call ldconfig for any shared library under
# /usr/lib/*/, a private one like ours included; so it runs here, when cpack
# reads this file.
file(GENERATE OUTPUT ${GUSTEL_PKG_OUT}/CPackProjectConfig.cmake CONTENT "
if(CPACK_GENERATOR STREQUAL \"DEB\")
  file(MAKE_DIRECTORY \"${GUSTEL_PKG_OUT}/shlibdeps/debian\")
  file(WRITE \"${GUSTEL_PKG_OUT}/shlibdeps/debian/control\" \"\")
  execute_process(
    COMMAND dpkg-shlibdeps -O -l$<TARGET_FILE_DIR:VelmClientServ>
      -e$<TARGET_FILE:gustel-tablet> -e$<TARGET_FILE:tablet-sim> -e$<TARGET_FILE:VelmClientServ>
    WORKING_DIRECTORY \"${GUSTEL_PKG_OUT}/shlibdeps\"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT out MATCHES \"^shlibs:Depends=.\")
    message(FATAL_ERROR \"dpkg-shlibdeps failed: \${out}\${err}\")
  endif()
  string(REGEX REPLACE \"^shlibs:Depends=\" \"\" CPACK_DEBIAN_PACKAGE_DEPENDS \"\${out}\")
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${GUSTEL_PKG_OUT}/CPackProjectConfig.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gustel-tablet)
set(CPACK_PACKAGE_VERSION ${GUSTEL_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${GUSTEL_PKG_REVISION})
set(CPACK_PACKAGE_CONTACT "${GUSTEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "relay of the waiters' tablets to the kitchen and the restaurant system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the order rows and bill requests that the waiters' tablets write into a\n"
    "small Firebird database, prints kitchen tickets, copies the items into the\n"
    "restaurant system's main database and prints bill checks. Started at login.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The databases may live on another computer's server.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS firebird3.0-server)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${GUSTEL_PKG_OUT}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL gustel)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
