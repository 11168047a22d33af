# Runs in cpack, after the install into the package's staging folder and before the package is
# made: compresses the manual page and the changelog of a Debian package there.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(to_compress ${staged})
list(FILTER to_compress INCLUDE REGEX "/man/man1/[^/]+\\.1$|/doc/travenlocke-new/changelog$")
foreach(file IN LISTS to_compress)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9nf ${file} failed")
  endif()
endforeach()
