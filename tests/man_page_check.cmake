# The manual page renders without a single warning, for the default device, for the terminal
# (utf8) that man(1) uses and for the plain text (ascii) of the Windows zip, each as Linux and
# as the zip show it: groff prints nothing and exits 0. Read with man(1) on a terminal of 80
# columns, no line is wider than 80 columns.
#
# cmake -DPAGE=<manual page> -P man_page_check.cmake
# Without groff the check cannot run: it says "groff is not installed", which the test
# registration turns into a skip (.ci/run installs groff-base, so CI always runs it).

if(NOT DEFINED PAGE OR NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "no manual page at '${PAGE}'")
endif()

find_program(GROFF groff)
if(NOT GROFF)
  message("groff is not installed: the manual page was not checked")
  return()
endif()

# The register "windows" set, EXAMPLES and SEE ALSO take the zip's lines (see
# cmake/manual_text.cmake): they are checked on Linux too.
foreach(device ps utf8 ascii)
  foreach(windows OFF ON)
    set(register "")
    if(windows)
      set(register -rwindows=1)
    endif()
    execute_process(
      COMMAND "${GROFF}" -man -ww -z -T${device} ${register} "${PAGE}"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE out
      ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
      message(FATAL_ERROR "groff -man -ww -z -T${device} ${register} ${PAGE} exited ${status} "
                          "and printed:\n${out}${err}")
    endif()
  endforeach()
endforeach()
# No word is hyphenated at a line end, in either rendering: a command or a file name broken
# there cannot be copied. The page renders as it does with hyphenation switched off for good
# (and .hy made to do nothing), at the width of the Windows text and of a terminal.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/no_hyphenation.tmac" ".nh\n.de hy\n..\n")
foreach(width 78n 65n)
  foreach(windows OFF ON)
    set(register "")
    if(windows)
      set(register -rwindows=1)
    endif()
    foreach(preamble "" "${CMAKE_CURRENT_BINARY_DIR}/no_hyphenation.tmac")
      execute_process(
        COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u -rLL=${width} ${register} ${preamble}
                "${PAGE}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}):\n${err}")
      endif()
      # (The text holds ";": no list of the two.)
      if(preamble STREQUAL "")
        set(as_is "${out}")
      else()
        set(unhyphenated "${out}")
      endif()
    endforeach()
    if(NOT as_is STREQUAL unhyphenated)
      file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/hyphenated.txt" "${as_is}")
      message(FATAL_ERROR "${PAGE} hyphenates words at line ends (-rLL=${width} ${register}): "
                          "see ${CMAKE_CURRENT_BINARY_DIR}/hyphenated.txt")
    endif()
  endforeach()
endforeach()

find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man is not installed (Debian package man-db): the width was not checked")
endif()
# The C locale renders plain ASCII, so a byte is a column.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 LC_ALL=C MAN_KEEP_FORMATTING= "${MAN}" -l "${PAGE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE rendered
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} exited ${status} and printed:\n${err}")
endif()
# A list element that ends in a backslash would swallow the ";" after it, and one with an open
# bracket every ";" until the bracket closes (the JSON Lines' example folds inside brackets):
# none of these characters may stay in the text that is split into lines.
string(REPLACE ";" "," rendered "${rendered}")
string(REPLACE "\\" "/" rendered "${rendered}")
string(REPLACE "[" "(" rendered "${rendered}")
string(REPLACE "]" ")" rendered "${rendered}")
string(REPLACE "\n" ";" lines "${rendered}")
set(wide "")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" columns)
  if(columns GREATER 80)
    string(APPEND wide "${columns}: ${line}\n")
  endif()
endforeach()
if(NOT wide STREQUAL "")
  message(FATAL_ERROR "lines wider than 80 columns in MANWIDTH=80 man -l ${PAGE}:\n${wide}")
endif()
message("${PAGE} renders without a warning and fits 80 columns")
