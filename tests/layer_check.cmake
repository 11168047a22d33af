# The layers above the records (src/app, src/tracks) reach the operating system only through
# the records layer: no header they include, directly or through other headers of the project,
# lies in src/platform.
#
# cmake -DSOURCE_DIR=<the project's folder> -P layer_check.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
file(GLOB sources ${SOURCE_DIR}/src/app/*.cpp ${SOURCE_DIR}/src/app/*.h
                  ${SOURCE_DIR}/src/tracks/*.cpp ${SOURCE_DIR}/src/tracks/*.h)
set(failures 0)
foreach(source IN LISTS sources)
  set(pending ${source})
  set(seen "")
  while(pending)
    list(POP_FRONT pending file)
    file(STRINGS ${file} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(header MATCHES "^platform/")
        message(SEND_ERROR "${source} reaches ${header} (included by ${file})")
        math(EXPR failures "${failures} + 1")
      elseif(NOT header IN_LIST seen AND EXISTS ${SOURCE_DIR}/src/${header})
        list(APPEND seen ${header})
        list(APPEND pending ${SOURCE_DIR}/src/${header})
      endif()
    endforeach()
  endwhile()
endforeach()
list(LENGTH sources count)
message(STATUS "${count} files of src/app and src/tracks, ${failures} platform headers reached")
