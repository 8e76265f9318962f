# Install layout of the data files and the Debian package.
#
# The programs install themselves (install(TARGETS) next to their targets);
# this file adds the desktop entry, the icons, the man pages and the example
# request files, and sets up CPack:
#   cmake --install <build> --prefix <dir>
#   (cd <build> && cpack -G DEB)
include(GNUInstallDirs)

set(UDPT_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(UDPT_MAN_DIR ${PROJECT_SOURCE_DIR}/docs/man)
# The package's own documentation folder, spelt as the package is named.
set(UDPT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/udptalvane)

# Desktop entry and icons: only a build with the window has something to show.
if(UDPT_HAVE_WINDOW)
  install(FILES ${UDPT_DATA_DIR}/udptalvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${UDPT_DATA_DIR}/icons/hicolor/${size}x${size}/apps/udptalvane.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${UDPT_DATA_DIR}/icons/hicolor/scalable/apps/udptalvane.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Man pages, gzipped (as Debian installs them) when gzip is at hand, plain
# otherwise; man reads both.
set(UDPT_MAN_PAGES udptalvane.1 udptalvane-gateway.1 udptalvane-requests.5)
find_program(UDPT_GZIP gzip)
set(UDPT_MAN_OUTPUTS "")
foreach(page IN LISTS UDPT_MAN_PAGES)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  if(UDPT_GZIP)
    set(built ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    # -n keeps name and time stamp out of the archive, so builds are reproducible.
    add_custom_command(
      OUTPUT ${built}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${UDPT_MAN_DIR}/${page} ${built}
      COMMAND ${UDPT_GZIP} -9 -n -f ${built}
      DEPENDS ${UDPT_MAN_DIR}/${page}
      COMMENT "Compressing man page ${page}"
      VERBATIM)
    list(APPEND UDPT_MAN_OUTPUTS ${built}.gz)
    install(FILES ${built}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${UDPT_MAN_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
if(UDPT_MAN_OUTPUTS)
  add_custom_target(udptalvane_man ALL DEPENDS ${UDPT_MAN_OUTPUTS})
endif()

# Example request-command files (CR LF line ends, kept as they are).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${UDPT_DOC_DIR}/examples
        FILES_MATCHING PATTERN "*.txt")

# --- CPack: the Debian package ---------------------------------------------
# The project's version has two parts so far; the package's has three.
set(UDPT_PACKAGE_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
if("${UDPT_PACKAGE_VERSION_PATCH}" STREQUAL "")
  set(UDPT_PACKAGE_VERSION_PATCH 0)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME udptalvane)
set(CPACK_PACKAGE_VENDOR "UdpTalvane developers")
set(CPACK_PACKAGE_CONTACT "UdpTalvane developers <udptalvane@localhost>")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${UDPT_PACKAGE_VERSION_PATCH})
set(CPACK_PACKAGE_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${UDPT_PACKAGE_VERSION_PATCH}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop and console client for a HART gateway reached over UDP")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary line before it and indents it
# as the control file wants (an empty line becomes " .").
set(CPACK_PACKAGE_DESCRIPTION
    "udptalvane opens a session with a HART gateway over UDP, lists the HART
field devices behind it, sends any HART command to the gateway or to one of
its devices and shows every request and response as timestamped text,
optionally appended to a log file. Started with a request-command file it
runs in the console and plays the file's gateway connections, log-file
switches, sleeps and raw HART frames, once or in a loop.

udptalvane-gateway is a simulated gateway with devices behind it, for trying
the client and request files without hardware.")

# Run-time dependencies: read from the programs by dpkg-shlibdeps (package
# dpkg-dev; CPack also needs the file utility to find the programs) when both
# are installed, otherwise the libraries they link, named by hand.
find_program(UDPT_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(UDPT_FILE_UTILITY file)
if(UDPT_DPKG_SHLIBDEPS AND UDPT_FILE_UTILITY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(udpt_depends "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libpcap0.8 (>= 1.10)")
  if(UDPT_HAVE_WINDOW)
    # At least the Qt the window was built against.
    find_package(Qt6 COMPONENTS Core QUIET)
    set(udpt_qt "${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}")
    string(APPEND udpt_depends ", libqt6core6 (>= ${udpt_qt}), libqt6gui6 (>= ${udpt_qt})"
                               ", libqt6widgets6 (>= ${udpt_qt})")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${udpt_depends}")
endif()

# A source archive, should one be wanted (cpack --config CPackSourceConfig.cmake).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/" "\\\\.swp$")

include(CPack)
