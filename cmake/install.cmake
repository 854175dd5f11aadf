# Installation in the standard places of a freedesktop system, and the Debian
# package built from it by CPack:
#   cmake --install <build> --prefix /usr        (DESTDIR honoured)
#   cpack --config <build>/CPackConfig.cmake     (lumivex_<version>_<arch>.deb)
include(GNUInstallDirs)

# The AppStream id; the metainfo file in data/ is named after it.
set(LUMIVEX_APPSTREAM_ID "io.github.lumivex.Lumivex")

# The program finds Qt where the system keeps it: no run path of its own.
set_property(TARGET lumivex PROPERTY INSTALL_RPATH "")
install(TARGETS lumivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/lumivex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${LUMIVEX_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The program's icon in the hicolor theme, under the name the desktop file
# gives: one drawing per size, and the scalable one.
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/lumivex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME lumivex.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/lumivex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The licence, in the machine-readable copyright format Debian keeps for
# every package.
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivex)

# The Debian package. Its dependencies are the shared libraries the program
# links (found by dpkg-shlibdeps where it exists), plus what it loads at run
# time without linking: the Qt platform plugins and the Japanese face of the
# captions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VENDOR "The Lumivex developers")
set(CPACK_PACKAGE_CONTACT "The Lumivex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exact colour effects on one picture at a time")
set(CPACK_PACKAGE_DESCRIPTION "Lumivex is a small single-window tool that applies colour effects to one
picture at a time: it opens a BMP, JPEG, PNG, GIF, TIFF, WebP, HEIF or
AVIF file, applies monochrome, sepia, invert, vibration, brightness up or
brightness down, goes back one step, and saves the result as a BMP file.
Every effect is exact to the pixel.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(lumivex_runtime_depends "qt6-qpa-plugins, fonts-ipafont-gothic")
# The further Qt image plugins let Open read TIFF and WebP; BMP, JPEG, PNG
# and GIF need none of them. Qt's translations put its own words (the file
# dialog, the message boxes' buttons) in the desktop's language; without them
# they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-translations-l10n")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lumivex_runtime_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libheif1, libstdc++6, libc6, ${lumivex_runtime_depends}")
endif()

# A source archive holds the sources only, no build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

include(CPack)
