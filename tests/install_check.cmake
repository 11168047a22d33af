# Installs the build into a fresh prefix and runs the installed tool on the example folder.
#
# cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> -DMAN_PAGE=<the built manual page>
#       -DWORK_DIR=<scratch folder> -P install_check.cmake
#
# Checks, in order:
# - `cmake --install <build tree> --prefix <prefix>` succeeds and puts the tool into
#   <prefix>/bin/, the manual page into <prefix>/share/man/man1/, and the README, the copyright
#   and changelog files and the example folder, unchanged, into
#   <prefix>/share/doc/travenlocke-new/ (the prefix holds a blank, as a home folder may);
# - the installed manual page is the build's but for the examples folder it names, which is the
#   installed one, and the commands of its EXAMPLES, run as they stand there by sh with HOME
#   set to a scratch folder and the installed tool first on the PATH, copy that folder and run
#   the tool in the copy: they end with 0, print the console lines the page shows, and leave the
#   files of examples/;
# - installed with DESTDIR into a staging folder, the page names the examples folder below the
#   prefix, never the staging folder;
# - the installed tool, run in a copy of the installed examples/ without its *_conn.trk
#   files (as the manual page's EXAMPLES shows), exits 0
#   without a word on the standard error and leaves exactly the files of examples/ there,
#   each equal byte for byte;
# - its standard output is the console output that the manual page's EXAMPLES section
#   shows, laid out as the manual page says: every line ends with CR LF, and the output
#   name after " NOW CONNECTING TO " fills 80 columns.

foreach(variable BUILD_DIR SOURCE_DIR MAN_PAGE WORK_DIR)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

set(prefix "${WORK_DIR}/pre fix")
set(run_dir "${WORK_DIR}/run")
set(examples "${SOURCE_DIR}/examples")
set(man_source "${MAN_PAGE}")
set(installed_tool "${prefix}/bin/travenlocke_new")
set(installed_man "${prefix}/share/man/man1/travenlocke_new.1")
set(installed_doc "${prefix}/share/doc/travenlocke-new")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${prefix}" "${run_dir}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install exited ${status}:\n${log}")
endif()
foreach(file "${installed_tool}" "${installed_man}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "the install did not put ${file} in place:\n${log}")
  endif()
endforeach()
file(GLOB example_files LIST_DIRECTORIES false RELATIVE "${examples}" "${examples}/*")
list(SORT example_files)
set(installed_copies "")
foreach(doc README.md packaging/copyright packaging/changelog)
  get_filename_component(name "${doc}" NAME)
  list(APPEND installed_copies "${SOURCE_DIR}/${doc}=${installed_doc}/${name}")
endforeach()
foreach(name IN LISTS example_files)
  list(APPEND installed_copies "${examples}/${name}=${installed_doc}/examples/${name}")
endforeach()
foreach(pair IN LISTS installed_copies)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 installed)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${source}" "${installed}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${installed} is missing or differs from ${source}")
  endif()
endforeach()

# The installed page: the build's, with the installed examples folder in place of the clone's.
file(READ "${man_source}" built_page)
file(READ "${installed_man}" installed_page)
function(as_in_page text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "'" "\\(aq" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
as_in_page("${examples}" clone_folder)
as_in_page("${installed_doc}/examples" installed_folder)
as_in_page("'${installed_doc}/examples'" installed_command)
string(FIND "${built_page}" "$ cp \\-r ${clone_folder} " at)
if(at EQUAL -1)
  message(FATAL_ERROR "the build's page ${man_source} does not name the clone's examples folder "
                      "(${examples}) in its EXAMPLES")
endif()
string(REPLACE "\"${clone_folder}\"" "\"${installed_folder}\"" expected_page "${built_page}")
string(REPLACE "$ cp \\-r ${clone_folder} " "$ cp \\-r ${installed_command} " expected_page
               "${expected_page}")
if(NOT installed_page STREQUAL expected_page)
  file(WRITE "${WORK_DIR}/expected_page" "${expected_page}")
  message(FATAL_ERROR "the installed page ${installed_man} is not the build's page naming the "
                      "installed examples folder (${WORK_DIR}/expected_page)")
endif()

# The commands of its EXAMPLES, as the installed page shows them.
string(FIND "${installed_page}" ".\\\" examples-commands-begin\n" begin)
string(FIND "${installed_page}" ".\\\" examples-commands-end\n" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
  message(FATAL_ERROR "${installed_man} has no examples-commands-begin and -end markers")
endif()
string(LENGTH ".\\\" examples-commands-begin\n" marker_length)
math(EXPR begin "${begin} + ${marker_length}")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${installed_page}" ${begin} ${length} commands)
string(REPLACE "\\(ti" "~" commands "${commands}")
string(REPLACE "\\(aq" "'" commands "${commands}")
string(REPLACE "\\-" "-" commands "${commands}")
string(REPLACE "\\e" "\\" commands "${commands}")
string(REGEX REPLACE "(^|\n)\\$ " "\\1" commands "${commands}")
set(home "${WORK_DIR}/home")
file(MAKE_DIRECTORY "${home}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}" "PATH=${prefix}/bin:$ENV{PATH}" sh -e -c
          "${commands}"
  WORKING_DIRECTORY "${home}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK_DIR}/examples_stdout"
  ERROR_FILE "${WORK_DIR}/examples_stderr"
  TIMEOUT 120)
file(READ "${WORK_DIR}/examples_stderr" err)
if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
  message(FATAL_ERROR "the commands of the installed page's EXAMPLES ended with '${status}', "
                      "printing this on the standard error:\n${err}\ncommands:\n${commands}")
endif()
file(GLOB copied LIST_DIRECTORIES false RELATIVE "${home}/example" "${home}/example/*")
list(SORT copied)
if(NOT copied STREQUAL example_files)
  message(FATAL_ERROR "the EXAMPLES commands left '${copied}' in ~/example; examples/ holds "
                      "'${example_files}'")
endif()

# Installed through a staging folder, as a package is made: the page names the prefix's folder.
set(stage "${WORK_DIR}/stage")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${stage}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
          --prefix /opt/kestro-check
  RESULT_VARIABLE status
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log)
set(staged_man "${stage}/opt/kestro-check/share/man/man1/travenlocke_new.1")
if(NOT status EQUAL 0 OR NOT EXISTS "${staged_man}")
  message(FATAL_ERROR "cmake --install with DESTDIR exited ${status}:\n${log}")
endif()
file(READ "${staged_man}" staged_page)
as_in_page("${stage}" stage_in_page)
string(FIND "${staged_page}" "$ cp \\-r /opt/kestro\\-check/share/doc/travenlocke\\-new/examples "
       at_prefix)
string(FIND "${staged_page}" "${stage_in_page}" at_stage)
if(at_prefix EQUAL -1 OR NOT at_stage EQUAL -1)
  message(FATAL_ERROR "installed with DESTDIR=${stage}, the page ${staged_man} does not name "
                      "/opt/kestro-check/share/doc/travenlocke-new/examples alone")
endif()

# The inputs of the example, from the installed folder: every file but the joined ones.
foreach(name IN LISTS example_files)
  if(NOT name MATCHES "_conn\\.trk$")
    file(COPY "${installed_doc}/examples/${name}" DESTINATION "${run_dir}")
  endif()
endforeach()

execute_process(
  COMMAND "${installed_tool}"
  WORKING_DIRECTORY "${run_dir}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK_DIR}/stdout"
  ERROR_FILE "${WORK_DIR}/stderr"
  TIMEOUT 120)
file(READ "${WORK_DIR}/stderr" err)
if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
  message(FATAL_ERROR "the installed tool exited '${status}' with this on the standard error:\n${err}")
endif()

file(GLOB run_files LIST_DIRECTORIES false RELATIVE "${run_dir}" "${run_dir}/*")
list(SORT run_files)
if(NOT run_files STREQUAL example_files)
  message(FATAL_ERROR "the run left the files '${run_files}'; examples/ holds '${example_files}'")
endif()
foreach(name IN LISTS example_files)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${examples}/${name}" "${run_dir}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name} of the run differs from examples/${name}")
  endif()
endforeach()

# The console lines that the manual page shows for this run, between its two markers.
file(READ "${man_source}" man)
string(FIND "${man}" ".\\\" console-begin\n" begin)
string(FIND "${man}" ".\\\" console-end\n" end)
if(begin EQUAL -1 OR end EQUAL -1 OR end LESS begin)
  message(FATAL_ERROR "${man_source} has no console-begin and console-end markers")
endif()
string(LENGTH ".\\\" console-begin\n" marker_length)
math(EXPR begin "${begin} + ${marker_length}")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${man}" ${begin} ${length} shown)
string(REGEX REPLACE "\n$" "" shown "${shown}")
string(REPLACE "\n" ";" shown_lines "${shown}")
set(expected "")
foreach(line IN LISTS shown_lines)
  if(line MATCHES "^ NOW CONNECTING TO ")
    string(LENGTH "${line}" columns)
    math(EXPR blanks "19 + 80 - ${columns}")
    string(REPEAT " " ${blanks} padding)
    string(APPEND line "${padding}")
  endif()
  string(APPEND expected "${line}\r\n")
endforeach()

# file(READ) drops CR bytes: the comparison goes through files, byte for byte.
file(WRITE "${WORK_DIR}/expected_stdout" "${expected}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/expected_stdout" "${WORK_DIR}/stdout"
  RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the standard output (${WORK_DIR}/stdout) differs from the console lines "
    "of the manual page's EXAMPLES as the tool must print them "
    "(${WORK_DIR}/expected_stdout); compare them with: cat -A")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/expected_stdout"
          "${WORK_DIR}/examples_stdout"
  RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the commands of the installed page's EXAMPLES print "
    "(${WORK_DIR}/examples_stdout) other lines than the page shows "
    "(${WORK_DIR}/expected_stdout); compare them with: cat -A")
endif()

message("installed into ${prefix}; the example run gives the files of examples/ and the "
  "manual page's console lines, and so do the commands of the installed page's EXAMPLES; "
  "through DESTDIR the page names its prefix's folder")
