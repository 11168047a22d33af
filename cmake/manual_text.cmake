# Renders the manual page as the plain text of the Windows zip, for Notepad: 78 columns, no
# bold or underline, and no overstruck characters either. The register "windows" is set, so
# that EXAMPLES and SEE ALSO name the zip's own files and show the console's commands instead
# of the paths and commands of a Linux installation. The ASCII device draws a bullet as "+", a
# backspace and "o"; Notepad shows the backspace as a box, so every character that is struck
# over is dropped and the last one written in its column stays, as on a printer. The text is
# then written as notepad_text.cmake writes it: CR LF, and no control byte left.
#
# cmake -DGROFF=<groff> -DPAGE=<manual page> -DOUT=<text file> -P manual_text.cmake
include(${CMAKE_CURRENT_LIST_DIR}/notepad_text.cmake)

foreach(variable GROFF PAGE OUT)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${GROFF}" -man -ww -Tascii -P-c -P-b -P-u -rLL=78n -rwindows=1 "${PAGE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE text
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} as text (status ${status}):\n${err}")
endif()

string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")

kestro_write_notepad_text("${text}" "${OUT}" "${PAGE}")
