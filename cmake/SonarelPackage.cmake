# The Debian package of what cmake/SonarelInstall.cmake installs: `cpack -G DEB` in the build
# folder writes sonarel_VERSION_ARCH.deb. Its dependencies come from the shared libraries the
# installed binaries link (dpkg-shlibdeps); the project's own libraries are private, in the
# package's folder, so they need no shlibs file and no ldconfig trigger. The maintainer is the
# setting SONAREL_PACKAGE_MAINTAINER (cmake/SonarelInstall.cmake).
set(CPACK_PACKAGE_NAME sonarel)
set(CPACK_PACKAGE_VENDOR "Sonarel project")
set(CPACK_PACKAGE_CONTACT "${SONAREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONAREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Sound playback module for an IDL interpreter, with a stand-in host and console")
# Lines of at most 80 characters, as Debian's policy asks of a description.
set(CPACK_PACKAGE_DESCRIPTION
  "The SONAREL object class (play a sound file with volume, pan and pitch,
pause, resume, stop, read its tags, print a line when a stream stops) as a
loadable module, the companion module sonarel_sound that plays IDL arrays
(SONAREL_SOUND) on the same output, the stand-in interpreter host they bind
to, the audio library, the dlmhost console with its manual page, the
reference pages of every routine and three examples with their sounds.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/sonarel-${PROJECT_VERSION}-Linux/usr/${SONAREL_INSTALL_LIBDIR})
# The private folder needs no ldconfig: CPack's scripts that call it are taken out again.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/without_ldconfig.cmake)
include(CPack)
