# The Debian package of the viewer, made with CPack from a build tree:
#   cpack -G DEB --config <build>/CPackConfig.cmake   (scripts/package.sh)
# gives qixview_<version>_<arch>.deb with the components "viewer" (the
# program, its resources, the label-barcode layer, the desktop entry, MIME
# types, icon, manual page, copyright and changelog) and
# "shellex" (the thumbnail extension and its thumbnailer entry), installed
# under /usr. Its dependencies are those of the shared libraries that the
# programs link (dpkg-shlibdeps), and the packages named below for what the
# programs find at run time: fonts, the MIME database and the desktop's
# tools. The MIME, desktop and icon databases are rebuilt by the triggers of
# shared-mime-info, desktop-file-utils and the icon theme, as dpkg runs them
# for every package that installs into their folders.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qixview)
set(CPACK_PACKAGE_VENDOR Veltrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The maker's packaging address, of the domain of the desktop ids
# (com.veltrane): Debian's Maintainer field names a person or team with an
# address.
set(QIX_PACKAGE_MAINTAINER "Veltrane <packages@veltrane.com>" CACHE STRING
    "The Debian package's Maintainer: a name and an address")
set(CPACK_PACKAGE_CONTACT "${QIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "whole-slide microscopy viewer")
# The extended description (after the summary), in lines of at most 80
# characters.
set(CPACK_PACKAGE_DESCRIPTION "QIX.view 2 opens gigapixel microscopy slides of many formats to pan,
zoom, focus, annotate, count, measure, compare and export them. The package
adds its menu entry, the slide file types and a thumbnailer that draws slide
thumbnails for file managers.")
# Installed programs and libraries carry no symbols (the build tree's keep
# theirs).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install runs with DESTDIR and the prefix /usr, so that what it writes
# names /usr (the thumbnailer entry) and it leaves the system's databases
# alone.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL viewer shellex)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME qixview)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extension's libraries sit beside the thumbnailer program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
# SDL loads the OpenGL library (libGL.so.1) at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info, fonts-dejavu-core, libgl1, libgtk-3-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "desktop-file-utils, hicolor-icon-theme, xdg-utils, libgl1-mesa-dri, fonts-noto-cjk")
# The 3D mouse's library (loaded when present) and the fonts of the PDF
# report's Chinese, Japanese and Korean texts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libspnav0, fonts-wqy-zenhei, fonts-ipafont-gothic, fonts-nanum")
include(CPack)
