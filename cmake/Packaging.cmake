# The Debian package (`make package`, or `cpack` in the build folder): everything the install
# rules of cmake/Install.cmake put under /usr. Included after them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
file(STRINGS ${PROJECT_SOURCE_DIR}/res/debian/changelog tovrask_changelog_top LIMIT_COUNT 1)
if(NOT tovrask_changelog_top MATCHES "^tovrask \\(${PROJECT_VERSION}-1\\)")
  message(WARNING "res/debian/changelog does not begin with version ${PROJECT_VERSION}-1")
endif()
set(CPACK_PACKAGE_VENDOR "The Tovrask developers")
set(CPACK_PACKAGE_CONTACT "Tovrask maintainers <maintainers@tovrask.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "LAN device discovery and IP configuration tool")
# Debian shows each line of the long description indented by one space; lintian wants them
# within 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Tovrask finds the devices on a local network segment by broadcasting a UDP
probe, lists every device that answers (serial number, IP address, time of
the answer) and gives one of them a new IP address, subnet mask, default
gateway and DNS server by a broadcast command that names it by its serial
number.
This package holds the desktop program Tovrask, the command-line tool
tovrask-cli and the device simulator tovrask-sim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The shared libraries the programs link (libc, libstdc++, Qt) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
if(TARGET Tovrask)
  # Chinese texts need a CJK face for the dialogs' Song font (fontconfig falls back to
  # Noto Serif CJK SC); without one they show as boxes. The X display plug-in ships with
  # libqt6gui6, which dpkg-shlibdeps already names.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
endif()

include(CPack)
