# The manual page renders without a single warning, for the default device and for the
# terminal (utf8) that man(1) uses: groff prints nothing and exits 0.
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

foreach(device ps utf8)
  execute_process(
    COMMAND "${GROFF}" -man -ww -z -T${device} "${PAGE}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR
      "groff -man -ww -z -T${device} ${PAGE} exited ${status} and printed:\n${out}${err}")
  endif()
endforeach()
message("${PAGE} renders without a warning")
