# Copies the text file IN to OUT for Notepad (see notepad_text.cmake), with every tab turned into
# blanks up to the next stop of eight columns, as the licence notices hold some:
# cmake -DIN=<file> -DOUT=<file> -P crlf_copy.cmake
include(${CMAKE_CURRENT_LIST_DIR}/notepad_text.cmake)
execute_process(
  COMMAND expand "${IN}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE text
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "expand could not read ${IN} (status ${status}):\n${err}")
endif()
kestro_write_notepad_text("${text}" "${OUT}" "${IN}")
