# kestro_write_notepad_text(<text> <out> <source>): writes <text> to the file <out> as the text
# files of the Windows zip are, for Notepad: every line ends in CR LF (a line that ends in CR LF
# already keeps it), and no other control byte is left, since Notepad shows one as a box. A
# control byte in <text> (read from <source>) fails the build, naming its line. Included by
# crlf_copy.cmake and manual_text.cmake.
function(kestro_write_notepad_text text out source)
  string(REPLACE "\r\n" "\n" text "${text}")
  # Every control byte but LF (a CMake string holds no NUL), and DEL.
  set(control_bytes "")
  foreach(code RANGE 1 31)
    if(NOT code EQUAL 10)
      string(ASCII ${code} byte)
      string(APPEND control_bytes "${byte}")
    endif()
  endforeach()
  string(ASCII 127 byte)
  string(APPEND control_bytes "${byte}")
  string(REGEX MATCH "[^\n]*[${control_bytes}][^\n]*" line "${text}")
  if(NOT line STREQUAL "")
    message(FATAL_ERROR "the text of ${source} holds a control byte in this line:\n${line}")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${out}" "${text}")
endfunction()
