# Installation (GNUInstallDirs) and the Debian package (cpack -G DEB).
# Included from the top-level CMakeLists.txt once the trevlomax and trevlomax-pack targets exist.
include(GNUInstallDirs)

set(TREVLOMAX_MAINTAINER "trevlomax maintainers <maintainers@users.noreply.c-seed-61ab1727.example>")
set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_generated "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS trevlomax trevlomax-pack RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Manual pages and the changelog go in compressed, without time stamps (gzip -n), as Debian
# wants them; compressed at build time so that install only copies.
configure_file("${_packaging}/changelog.in" "${_generated}/changelog" @ONLY)
set(_compressed)
foreach(_file trevlomax.1 trevlomax-pack.1)
  configure_file("${_packaging}/${_file}.in" "${_generated}/${_file}" @ONLY)
  add_custom_command(
    OUTPUT "${_generated}/${_file}.gz"
    COMMAND gzip -9nkf "${_generated}/${_file}"
    DEPENDS "${_packaging}/${_file}.in"
    VERBATIM)
  list(APPEND _compressed "${_generated}/${_file}.gz")
endforeach()
add_custom_command(
  OUTPUT "${_generated}/changelog.gz"
  COMMAND gzip -9nkf "${_generated}/changelog"
  DEPENDS "${_packaging}/changelog.in"
  VERBATIM)
add_custom_target(trevlomax_install_files ALL DEPENDS ${_compressed} "${_generated}/changelog.gz")

install(FILES "${_generated}/trevlomax.1.gz" "${_generated}/trevlomax-pack.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_packaging}/bash-completion/trevlomax" "${_packaging}/bash-completion/trevlomax-pack"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

# The desktop entry starts the window through pkexec, which the polkit action allows for
# exactly this program, keeping the display (allow_gui).
configure_file("${_packaging}/trevlomax.desktop.in" "${_generated}/trevlomax.desktop" @ONLY)
configure_file("${_packaging}/trevlomax.policy.in" "${_generated}/org.trevlomax.update.policy" @ONLY)
install(FILES "${_generated}/trevlomax.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_generated}/org.trevlomax.update.policy" DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions")
install(FILES "${_packaging}/trevlomax.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${_packaging}/copyright" "${_generated}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${_packaging}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME trevlomax)

set(CPACK_PACKAGE_NAME trevlomax)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TREVLOMAX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware update tool for CD/DVD drives")
set(CPACK_PACKAGE_DESCRIPTION "\
trevlomax finds the optical drives over SCSI generic (/dev/sg*), decides
which of them the firmware it carries belongs to, and writes the new image
with the transfer protocol of the drive's model family, in a small window
or on the terminal. trevlomax-pack builds and inspects firmware packages
and puts one into a copy of the tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TREVLOMAX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pkexec)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
