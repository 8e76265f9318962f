# Install layout of the data files and the Debian packages.
#
# The programs and the window's module install themselves (install(TARGETS)
# next to their targets); this file adds the desktop entry, the icons, the
# AppStream metadata, the man pages, the example request files, the copyright
# and changelog, and sets up CPack:
#   cmake --install <build> --prefix <dir>
#   (cd <build> && cpack -G DEB)
#
# Two install components, one Debian package each:
#   console  udptalvane: the program (console mode, and window mode when the
#            window package is installed), the simulator, the man pages and
#            the examples; no Qt.
#   window   udptalvane-window: the window's module, the desktop entry, the
#            icons and the AppStream metadata; depends on udptalvane.
include(GNUInstallDirs)

set(UDPT_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(UDPT_MAN_DIR ${PROJECT_SOURCE_DIR}/docs/man)
set(UDPT_CONSOLE_PACKAGE udptalvane)
set(UDPT_WINDOW_PACKAGE udptalvane-window)
# The packages' documentation folders, spelt as the packages are named.
set(UDPT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${UDPT_CONSOLE_PACKAGE})
set(UDPT_WINDOW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${UDPT_WINDOW_PACKAGE})

# Installs source gzipped as name (gzip -9n: no name or time stamp inside, so
# builds are reproducible), or plain under its own name without gzip.
find_program(UDPT_GZIP gzip)
set(UDPT_GZIPPED_OUTPUTS "")
function(udpt_install_gzipped source name destination component)
  if(UDPT_GZIP)
    set(built ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${component}/${name})
    add_custom_command(
      OUTPUT ${built}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${component}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${built}
      COMMAND ${UDPT_GZIP} -9 -n -f ${built}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(UDPT_GZIPPED_OUTPUTS ${UDPT_GZIPPED_OUTPUTS} ${built}.gz PARENT_SCOPE)
    install(FILES ${built}.gz DESTINATION ${destination} COMPONENT ${component})
  else()
    install(FILES ${source} DESTINATION ${destination} COMPONENT ${component})
  endif()
endfunction()

# Copyright and changelog, in each package's documentation folder.
set(udpt_doc_dirs console ${UDPT_DOC_DIR})
if(UDPT_HAVE_WINDOW)
  list(APPEND udpt_doc_dirs window ${UDPT_WINDOW_DOC_DIR})
endif()
while(udpt_doc_dirs)
  list(POP_FRONT udpt_doc_dirs component folder)
  install(FILES ${UDPT_DATA_DIR}/debian/copyright DESTINATION ${folder} COMPONENT ${component})
  udpt_install_gzipped(${UDPT_DATA_DIR}/debian/changelog changelog ${folder} ${component})
endwhile()

# Man pages (man reads them gzipped or plain).
foreach(page udptalvane.1 udptalvane-gateway.1 udptalvane-collector.1 udptalvane-requests.5)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  udpt_install_gzipped(${UDPT_MAN_DIR}/${page} ${page} ${CMAKE_INSTALL_MANDIR}/man${section} console)
endforeach()

# Example request-command files (CR LF line ends, kept as they are) and the
# collector's example configuration.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${UDPT_DOC_DIR}/examples
        COMPONENT console
        FILES_MATCHING PATTERN "*.txt" PATTERN "*.toml")

# The collector's systemd unit (not enabled by the package: it needs a
# configuration first).
install(FILES ${UDPT_DATA_DIR}/udptalvane-collector.service
        DESTINATION lib/systemd/system COMPONENT console)

# Desktop entry, icons and AppStream metadata: only a build with the window
# has something to show.
if(UDPT_HAVE_WINDOW)
  install(FILES ${UDPT_DATA_DIR}/udptalvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
  install(FILES ${UDPT_DATA_DIR}/org.example.udptalvane.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  install(FILES ${UDPT_DATA_DIR}/debian/udptalvane-window.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT window RENAME ${UDPT_WINDOW_PACKAGE})
  foreach(size 16 32 48 64 128 256)
    install(FILES ${UDPT_DATA_DIR}/icons/hicolor/${size}x${size}/apps/udptalvane.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT window)
  endforeach()
  install(FILES ${UDPT_DATA_DIR}/icons/hicolor/scalable/apps/udptalvane.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
endif()

if(UDPT_GZIPPED_OUTPUTS)
  add_custom_target(udptalvane_gzipped ALL DEPENDS ${UDPT_GZIPPED_OUTPUTS})
endif()

# --- CPack: the Debian packages --------------------------------------------
# The project's version has two parts so far; the packages' have three.
set(UDPT_PACKAGE_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
if("${UDPT_PACKAGE_VERSION_PATCH}" STREQUAL "")
  set(UDPT_PACKAGE_VERSION_PATCH 0)
endif()
set(UDPT_PACKAGE_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${UDPT_PACKAGE_VERSION_PATCH}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${UDPT_CONSOLE_PACKAGE})
set(CPACK_PACKAGE_VENDOR "UdpTalvane developers")
# A reserved example domain (RFC 2606): the project has no domain of its own,
# and lintian refuses a host that is not a domain (such as localhost).
set(CPACK_PACKAGE_CONTACT "UdpTalvane developers <udptalvane@example.org>")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${UDPT_PACKAGE_VERSION_PATCH})
set(CPACK_PACKAGE_VERSION ${UDPT_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL console)
if(UDPT_HAVE_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SOURCE ${UDPT_CONSOLE_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME ${UDPT_CONSOLE_PACKAGE})
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${UDPT_WINDOW_PACKAGE})
# The descriptions: the summary line, then the long text (CPack indents it as
# the control file wants; an empty line becomes " .").
set(CPACK_DEBIAN_CONSOLE_DESCRIPTION
    "client for a HART gateway reached over UDP, and a gateway simulator
udptalvane opens a session with a HART gateway over UDP, lists the HART
field devices behind it, sends any HART command to the gateway or to one of
its devices and shows every request and response as timestamped text,
optionally appended to a log file. Started with a request-command file it
runs in the console and plays the file's gateway connections, log-file
switches, sleeps and raw HART frames, once or in a loop.

udptalvane-gateway is a simulated gateway with devices behind it, for trying
the client and request files without hardware.

udptalvane-collector is a service that watches many gateways around the
clock and feeds their values and their devices' health to Prometheus, an
MQTT broker and CSV and JSON files.

This package needs no graphical libraries; the window is in the package
udptalvane-window.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "window for udptalvane, the client for a HART gateway over UDP
The window of udptalvane: started without arguments, udptalvane shows a
dialog to connect to a gateway, list its devices, send HART commands, run
request-command files and log all messages. This package holds the window's
module (built with Qt), the desktop entry, the icons and the AppStream
metadata.")

# Run-time dependencies: read from the programs by dpkg-shlibdeps (package
# dpkg-dev; CPack also needs the file utility to find the programs) when both
# are installed, otherwise the libraries they link, named by hand. The window
# package needs the console package of the same version in either case.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "${UDPT_CONSOLE_PACKAGE} (= ${UDPT_PACKAGE_VERSION})")
find_program(UDPT_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(UDPT_FILE_UTILITY file)
if(UDPT_DPKG_SHLIBDEPS AND UDPT_FILE_UTILITY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(udpt_depends "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "${udpt_depends}")
  if(UDPT_HAVE_WINDOW)
    # At least the Qt the window was built against.
    find_package(Qt6 COMPONENTS Core QUIET)
    set(udpt_qt "${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}")
    string(APPEND CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS ", ${udpt_depends}, libqt6core6 (>= ${udpt_qt})"
                  ", libqt6gui6 (>= ${udpt_qt}), libqt6widgets6 (>= ${udpt_qt}), libqt6charts6 (>= ${udpt_qt})")
  endif()
endif()

# A source archive, should one be wanted (cpack --config CPackSourceConfig.cmake).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/" "\\\\.swp$")

include(CPack)
