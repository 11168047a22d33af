# What the Windows zip holds beside travenlocke_new.exe: the quick start README.txt, the long
# README.md, the manual as plain text rendered from the same page as the Linux one, the licence
# and the licence notices of the mingw-w64 run-time parts linked into the exe, all with CR LF
# line ends for Notepad, and the example folder byte for byte.
find_program(KESTRO_GROFF groff)
if(NOT KESTRO_GROFF)
  message(FATAL_ERROR "groff was not found (Debian package groff-base): the Windows build "
                      "renders the manual page to text with it")
endif()

set(KESTRO_WINDOWS_DOCS ${CMAKE_BINARY_DIR}/windows_docs)
set(KESTRO_RUNTIME_NOTICES
    /usr/share/doc/mingw-w64-common/copyright=licenses/mingw-w64-runtime.txt
    /usr/share/doc/gcc-mingw-w64-base/copyright=licenses/gcc-runtime.txt)

# The quick start names the zip's folder, whose name holds the version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${KESTRO_WINDOWS_DOCS}/README.txt
               @ONLY NEWLINE_STYLE CRLF)

set(windows_docs "")
set(to_crlf ${PROJECT_SOURCE_DIR}/README.md=README.md ${PROJECT_SOURCE_DIR}/LICENSE=LICENSE.txt
            ${KESTRO_RUNTIME_NOTICES})
foreach(pair IN LISTS to_crlf)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(
    OUTPUT ${KESTRO_WINDOWS_DOCS}/${target}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${KESTRO_WINDOWS_DOCS}/${target}
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake
            ${PROJECT_SOURCE_DIR}/cmake/notepad_text.cmake
    COMMENT "Writing ${target} with CR LF line ends")
  list(APPEND windows_docs ${KESTRO_WINDOWS_DOCS}/${target})
endforeach()

# Plain text for Notepad: see manual_text.cmake.
add_custom_command(
  OUTPUT ${KESTRO_WINDOWS_DOCS}/travenlocke_new.txt
  COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTRO_GROFF} -DPAGE=${KESTRO_MAN_PAGE}
          -DOUT=${KESTRO_WINDOWS_DOCS}/travenlocke_new.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
  DEPENDS ${KESTRO_MAN_PAGE} ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
          ${PROJECT_SOURCE_DIR}/cmake/notepad_text.cmake
  COMMENT "Rendering the manual page to text")
list(APPEND windows_docs ${KESTRO_WINDOWS_DOCS}/travenlocke_new.txt)
add_custom_target(windows_docs ALL DEPENDS ${windows_docs})

install(TARGETS travenlocke_new RUNTIME DESTINATION .)
install(FILES ${KESTRO_WINDOWS_DOCS}/README.txt ${KESTRO_WINDOWS_DOCS}/README.md
              ${KESTRO_WINDOWS_DOCS}/LICENSE.txt ${KESTRO_WINDOWS_DOCS}/travenlocke_new.txt
        DESTINATION .)
install(DIRECTORY ${KESTRO_WINDOWS_DOCS}/licenses DESTINATION .)
install(DIRECTORY examples DESTINATION .)
