# The manual page names the examples folder of the tree it belongs to, so that the commands of
# its EXAMPLES work as printed: the build's page the clone's examples/, an installed page the
# folder of that install (`cmake --install build --prefix P` gives P/share/doc/travenlocke-new/
# examples, the Debian package /usr/share/doc/travenlocke-new/examples). An installed page is
# therefore written when it is installed, from the prefix of that install; a staging DESTDIR
# (the package build's) is where it is written, never what it names.

# `text` as the page's source takes it: a backslash, a minus sign and the quotes escaped.
function(kestro_manual_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "\"" "\\(dq" text "${text}")
  string(REPLACE "'" "\\(aq" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes the page `template` to `output` with the version `version` and the examples folder
# `folder` (absolute) in its text and in its commands, shell-quoted where it needs quotes.
function(kestro_write_manual_page template output version folder)
  if(folder MATCHES "^[A-Za-z0-9/._+~-]+$")
    set(command "${folder}")
  else()
    string(REPLACE "'" "'\\''" command "${folder}")
    set(command "'${command}'")
  endif()
  kestro_manual_escape("${folder}" KESTRO_EXAMPLES_FOLDER)
  kestro_manual_escape("${command}" KESTRO_EXAMPLES_COMMAND)
  set(PROJECT_VERSION "${version}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()

# At install time (install(CODE)): writes the page into `mandir` (relative to the prefix, or
# absolute) naming the examples folder `docdir`/examples of this install, and adds it to the
# install's manifest through `manifest_files`.
function(kestro_install_manual_page template version mandir docdir manifest_files)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  foreach(dir mandir docdir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${prefix}/${${dir}}")
    endif()
  endforeach()
  get_filename_component(page_name "${template}" NAME)
  set(page "$ENV{DESTDIR}${mandir}/${page_name}")
  message(STATUS "Installing: ${page}")
  kestro_write_manual_page("${template}" "${page}" "${version}" "${docdir}/examples")
  file(CHMOD "${page}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # The manifest names files as the prefix holds them, without DESTDIR, as CMake's own do.
  set(${manifest_files} ${${manifest_files}} "${mandir}/${page_name}" PARENT_SCOPE)
endfunction()
