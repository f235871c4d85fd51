# The Debian package of the whole kit: `cpack -G DEB` in a build tree
# (scripts/package.sh builds one and checks it with lintian).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tikora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tikora developers")
set(CPACK_PACKAGE_CONTACT "Tikora maintainers <maintainers@tikora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop task scheduler and Web server log tools")
set(CPACK_PACKAGE_DESCRIPTION "\
Tikora is a task scheduler that lives as an icon on the X11 desktop. Once a
minute it starts the programs, or built-in actions, whose time, day and month
have come, and logs what it does to a plain-text activity log.
.
The kit also holds rollfile and haltweb, console commands that ask a running
Web server to cycle its logs or to close, and the libnudgeweb library, which
offers the log-cycle request to other programs as one call.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On GNOME the tray item shows only through the AppIndicator extension.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnome-shell-extension-appindicator)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache learns of the library through the trigger Debian
# expects (CPack's own postinst and postrm call ldconfig as well).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
# The copyright file, the compressed changelog and man pages, the fixed
# prefix in nudgeweb.pc: packaging/debian/staging.cmake.
set(CPACK_TIKORA_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/staging.cmake)
include(CPack)
