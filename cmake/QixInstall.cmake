# Install rules of the image library: `cmake --install <build>` puts
#   include/qix/<subsystem>/*.h      the public headers (included as
#                                    "foundation/qixString.h", ...)
#   lib/libqixlib.a, libqix_*.a      the library and its platform layers
#   lib/cmake/qix/                   the CMake package: find_package(qix),
#                                    then link qix::qixlib
#   lib/pkgconfig/qix.pc             the same for pkg-config (--static)
#   share/qix/languages, icc         the run-time resources the library reads
# Everything belongs to the component "qixlib".
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set(QIX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qix)
set(qix_library_targets qixlib qix_platform_base qix_clipboard qix_filehandle qix_http qix_netshare qix_dialogs qix_pixelops qix_registry)

install(TARGETS ${qix_library_targets}
  EXPORT qixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qixlib
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qix)

foreach(dir foundation files image codecs formats colourprofiles annotations platform)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qix
    COMPONENT qixlib
    FILES_MATCHING PATTERN "*.h"
    PATTERN "barcode" EXCLUDE
    PATTERN "gtk" EXCLUDE)
endforeach()

foreach(dir languages icc)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/qix COMPONENT qixlib)
  endif()
endforeach()

install(EXPORT qixTargets
  NAMESPACE qix::
  DESTINATION ${QIX_INSTALL_CMAKEDIR}
  COMPONENT qixlib)
configure_package_config_file(${QIX_CMAKE_DIR}/qixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qixConfig.cmake
  INSTALL_DESTINATION ${QIX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qixConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qixConfig.cmake ${PROJECT_BINARY_DIR}/qixConfigVersion.cmake
  DESTINATION ${QIX_INSTALL_CMAKEDIR}
  COMPONENT qixlib)

# The OpenCV modules have no pkg-config file on Debian: named as libraries.
set(QIX_PC_OPENCV_LIBS "-lopencv_imgproc -lopencv_core")
# Nor is DCMTK's required: Debian's dcmtk.pc requires the development files
# of libraries that DCMTK links itself (sndfile among them), which a machine
# that only builds against it lacks. Its shared libraries are named instead:
# dcmdata and the two it is built on, which the DICOM reader calls too.
set(QIX_PC_DCMTK_LIBS "-ldcmdata -loflog -lofstd")
# The prefix is found from the file's own place, so that an install moved
# with --prefix stays right.
file(RELATIVE_PATH QIX_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QIX_PC_PREFIX "${QIX_PC_PREFIX}")
configure_file(${QIX_CMAKE_DIR}/qix.pc.in ${PROJECT_BINARY_DIR}/qix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qix.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT qixlib)
