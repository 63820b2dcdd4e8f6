# Installation and packages.
#
#   cmake --install build --prefix /usr/local   bin/quillet, bin/quillet-footprint,
#                                               bin/quillet-picture, bin/quillet-check,
#                                               bin/quillet-to-kicad and
#                                               their manual pages in share/man/man1
#   scripts/package.sh                          the Debian package and the Windows zip
#   -DQUILLET_WEB_PAGE=<quillet.html>           share/quillet/quillet.html as well
#
# A Windows build installs into a flat folder (quillet.exe,
# quillet-footprint.exe, quillet-picture.exe, quillet-check.exe, README.md, LICENSE.txt,
# quillet.html), which is what its zip holds.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS quillet quillet-footprint quillet-picture quillet-check RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS quillet quillet-footprint quillet-picture quillet-check
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The way into KiCad, a program around pcb-rnd (not built for the page).
  if(TARGET quillet-to-kicad)
    install(TARGETS quillet-to-kicad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES man/quillet.1 man/quillet-footprint.1 man/quillet-to-kicad.1
                man/quillet-picture.1 man/quillet-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian looks for the licence of a package in /usr/share/doc/<package>/copyright.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()

# The browser version, quillet.html from scripts/build-web.sh, when the
# packages are to carry it (scripts/package.sh gives it).
set(QUILLET_WEB_PAGE "" CACHE FILEPATH "quillet.html to install with the program")
if(QUILLET_WEB_PAGE)
  if(WIN32)
    install(FILES ${QUILLET_WEB_PAGE} DESTINATION .)
  else()
    install(FILES ${QUILLET_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillet)
  endif()
endif()

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "The Quillet developers")
set(CPACK_PACKAGE_CONTACT "The Quillet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert 1-bit BMP bitmaps into Protel Autotrax ASCII PCB tracks")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet turns an uncompressed black-and-white Windows BMP into a Protel
Autotrax ASCII PCB file in which every horizontal run of drawn pixels is
one free track on a chosen layer, for artwork on copper or silkscreen.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # dpkg-shlibdeps (package dpkg-dev) works out libc6 and libstdc++6.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # quillet-to-kicad runs pcb-rnd; its boards are for KiCad.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pcb-rnd, kicad")
endif()

include(CPack)
