# What a distribution package carries besides the program: the copyright file, the Debian
# changelog and the manual page (compressed as Debian policy wants: gzip -9, no time stamp),
# and the CPack settings of the Debian package scripts/package builds.
set(LANTERLY_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/lanterly")
set(packaging_out "${CMAKE_CURRENT_BINARY_DIR}/packaging")
set(packaging_gz)
foreach(pair "changelog:changelog.Debian.gz" "lanterly.1:lanterly.1.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 in)
  list(GET pair 1 out)
  add_custom_command(OUTPUT "${packaging_out}/${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${packaging_out}"
    COMMAND sh -c "gzip -9nc < '${CMAKE_CURRENT_SOURCE_DIR}/packaging/${in}' > '${packaging_out}/${out}'"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/${in}" VERBATIM)
  list(APPEND packaging_gz "${packaging_out}/${out}")
endforeach()
add_custom_target(lanterly_packaging_docs ALL DEPENDS ${packaging_gz})
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright"
  "${packaging_out}/changelog.Debian.gz" DESTINATION "${LANTERLY_DOC_DIR}")
install(FILES "${packaging_out}/lanterly.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanterly)
set(CPACK_PACKAGE_VENDOR "The Lanterly developers")
set(CPACK_PACKAGE_CONTACT "The Lanterly developers <dev@lanterly.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control smart lights from the system tray")
set(CPACK_PACKAGE_DESCRIPTION
  "Lanterly puts an icon in the system tray of an X11 or Wayland desktop
session and controls the lights of a light bridge on the local network:
switches, brightness, colour and scenes for single lights, rooms and zones,
all lights off now or later, and global hotkeys. It talks to the bridge
over pinned HTTPS and keeps the bridge's key in the desktop's credential
store.")
# The package installs where the program looks: the scripts path is compiled in from the
# same prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LANTERLY_WEBSITE_URL}")
# Libraries from what the binary links (dpkg-shlibdeps); what it loads at run time besides,
# which dpkg-shlibdeps cannot see: the bridge client opens libcurl.so.4 with dlopen at its
# first request and needs the OpenSSL flavour of at least 7.77 (libcurl4, not
# libcurl3-gnutls), and looks up libssl.so.3 and libcrypto.so.3 (libssl3) for the
# certificate check; Qt's platform plugins; Ruby for the diagnostic script.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.77.0), libssl3, qt6-qpa-plugins, ruby")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
