# Release packages, made by `cpack` in the build folder (scripts/package makes both):
# - on Linux, the Debian package travenlocke-new_<version>_<arch>.deb;
# - from the Windows build, the zip travenlocke-new-<version>-windows-x86_64.zip.
# Both land in <build>/packages.

set(CPACK_PACKAGE_NAME travenlocke-new)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The travenlocke_new authors")
set(CPACK_PACKAGE_CONTACT "travenlocke_new maintainers <maintainers@travenlocke-new.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "join pieces of tracks into longer tracks")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description `apt show` gives below the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "travenlocke_new is a console batch tool for track files: plain-text files of
records in which an H record opens a track and T  N records are its points.
For every track file named in trklist.txt in the current folder it loads the
tracks, joins those whose end point records are equal in all 120 columns into
chains (turning a track around where only its other end fits), and writes each
chain as one track to <base>_conn.trk.
.
Point records are never parsed: the tool compares and copies them as text, so
the joined files hold the points byte for byte. Run it without arguments in the
folder that holds trklist.txt; see the manual page and the example folder in
/usr/share/doc/travenlocke-new.")

# Debian wants the manual page and the changelog compressed (gzip -9n: no name, no time, so
# that the package is the same for the same tree).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_gzip.cmake)

include(CPack)
