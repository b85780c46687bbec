# The viewer's place on the Linux desktop, installed with the viewer
# (component "viewer") and the thumbnail extension (component "shellex"):
#   share/applications/com.veltrane.QIXView2.desktop   the menu entry, which
#                                    opens the slide types (MimeType)
#   share/mime/packages/com.veltrane.QIXView2.xml      the slide types that the
#                                    shared MIME database lacks
#   share/icons/hicolor/<N>x<N>/apps/com.veltrane.QIXView2.png
#                                    the icon (tools/guipictures/make_app_icon.py)
#   share/thumbnailers/com.veltrane.QIXView2.thumbnailer  (component "shellex")
#                                    the thumbnailer entry naming the installed
#                                    qixshellex-thumbnailer
#   share/man/man1/QIXView2.1.gz, qixshellex-thumbnailer.1.gz (component
#                                    "shellex")  the manual pages
#   share/doc/qixview/copyright, changelog.gz  the package's documents
# An install into the running system (no DESTDIR) then rebuilds the MIME and
# desktop databases of its prefix, so that file managers know the types and
# draw thumbnails at once; a package leaves that to the triggers of the
# system's shared-mime-info and desktop-file-utils.
include_guard(GLOBAL)

set(QIX_DESKTOP_SOURCE ${PROJECT_SOURCE_DIR}/resources/desktop)
# The maker's word and the program's name, reversed as desktop file names are.
set(QIX_DESKTOP_ID com.veltrane.QIXView2)
set(QIX_DESKTOP_NAME "QIX.view 2")
# The X11 class of the viewer's windows (ViewerWindowClassName): the product
# word without its full stop, the product version of the version block
# ("${PROJECT_VERSION}.0", printed without its build number 0) with "_" for
# ".", and "_Device".
string(REPLACE "." "_" qix_wm_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(QIX_DESKTOP_WMCLASS "QIXview_${qix_wm_version}_Device")

# The types the thumbnail extension draws: those of its ten extensions, as
# its per-user registration writes them (shellex/qixDesktopThumbnailer.cpp).
set(QIX_THUMBNAILER_TYPES
  image/x-qix-qixi image/x-qix-qixis image/x-qix-vms image/x-qix-vmu application/dicom
  image/x-qix-czi image/x-qix-scn image/x-qix-svs image/x-qix-vsi image/x-qix-mrxs)
# The types the viewer opens: those of the MIME package, and the database's
# own of the other slide and image formats of the format registry that are
# no everyday pictures (JPEG, PNG and bitmaps are left to picture viewers).
set(QIX_DESKTOP_TYPES
  image/x-qix-qixi image/x-qix-qixis image/x-qix-tarvis image/x-qix-ngr image/x-qix-vms image/x-qix-vmu
  image/x-qix-czi image/x-qix-scn image/x-qix-svs image/x-qix-vsi image/x-qix-mrxs
  image/jxr application/dicom image/tiff image/jp2 image/x-jp2-codestream)
list(JOIN QIX_DESKTOP_TYPES ";" QIX_DESKTOP_MIME_TYPES)
string(APPEND QIX_DESKTOP_MIME_TYPES ";")
list(JOIN QIX_THUMBNAILER_TYPES ";" QIX_THUMBNAILER_MIME_TYPES)
string(APPEND QIX_THUMBNAILER_MIME_TYPES ";")

configure_file(${QIX_DESKTOP_SOURCE}/${QIX_DESKTOP_ID}.desktop.in
  ${PROJECT_BINARY_DIR}/desktop/${QIX_DESKTOP_ID}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${QIX_DESKTOP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT viewer)
install(FILES ${QIX_DESKTOP_SOURCE}/${QIX_DESKTOP_ID}.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT viewer)

# The icon, drawn by the build.
set(qix_icon_script ${PROJECT_SOURCE_DIR}/tools/guipictures/make_app_icon.py)
# Drawn into bin/icons/hicolor, where the program in the build tree finds
# it (as the installed one finds share/icons/hicolor).
set(qix_icon_folder ${PROJECT_BINARY_DIR}/bin/icons/hicolor)
set(qix_icon_outputs)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND qix_icon_outputs ${qix_icon_folder}/${size}x${size}/apps/${QIX_DESKTOP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${qix_icon_outputs}
  COMMAND /usr/bin/python3 ${qix_icon_script} ${qix_icon_folder} ${QIX_DESKTOP_ID}
  DEPENDS ${qix_icon_script} ${PROJECT_SOURCE_DIR}/tools/guipictures/make_pane_pictures.py
  COMMENT "Drawing the program's icon")
add_custom_target(qix_app_icon ALL DEPENDS ${qix_icon_outputs})
if(TARGET QIXView2)
  add_dependencies(QIXView2 qix_app_icon)
endif()
install(DIRECTORY ${qix_icon_folder} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT viewer)

# The manual pages of the viewer and the thumbnailer, and the package's
# copyright and changelog (share/doc/qixview, as Debian keeps them), the
# compressed ones made when the build is configured (gzip -n: the same bytes
# at every build).
set(qix_doc_folder ${PROJECT_BINARY_DIR}/desktop/doc)
foreach(page QIXView2.1 qixshellex-thumbnailer.1)
  configure_file(${PROJECT_SOURCE_DIR}/resources/man/${page} ${qix_doc_folder}/${page} COPYONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/resources/package/changelog ${qix_doc_folder}/changelog COPYONLY)
foreach(file QIXView2.1 qixshellex-thumbnailer.1 changelog)
  execute_process(COMMAND gzip -9 -n -f -k ${qix_doc_folder}/${file} RESULT_VARIABLE qix_gzip_result)
  if(NOT qix_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of ${qix_doc_folder}/${file} failed")
  endif()
endforeach()
install(FILES ${qix_doc_folder}/QIXView2.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer)
install(FILES ${qix_doc_folder}/qixshellex-thumbnailer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT shellex)
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright ${qix_doc_folder}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qixview COMPONENT viewer)

# The thumbnailer entry names the program by its full installed path, which
# is known at install time only (cmake --install --prefix, a package's
# prefix): written then (cmake/QixInstallDesktop.cmake).
install(CODE "
  set(QIX_THUMBNAILER_TEMPLATE \"${QIX_DESKTOP_SOURCE}/${QIX_DESKTOP_ID}.thumbnailer.in\")
  set(QIX_THUMBNAILER_PROGRAM_PATH \"${CMAKE_INSTALL_LIBDIR}/qix/qixshellex-thumbnailer\")
  set(QIX_THUMBNAILER_ENTRY \"${CMAKE_INSTALL_DATADIR}/thumbnailers/${QIX_DESKTOP_ID}.thumbnailer\")
  set(QIX_THUMBNAILER_MIME_TYPES \"${QIX_THUMBNAILER_MIME_TYPES}\")
  include(\"${QIX_CMAKE_DIR}/QixInstallDesktop.cmake\")
  qix_install_thumbnailer_entry()
" COMPONENT shellex)

# Rebuilds the databases of an install into the running system.
install(CODE "
  set(QIX_DESKTOP_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${QIX_CMAKE_DIR}/QixInstallDesktop.cmake\")
  qix_update_desktop_databases()
" COMPONENT viewer)
