# The tool never holds the in-memory platform: no string of the tool names its working folder.
file(STRINGS ${TOOL} held REGEX "/in-memory/")
if(held)
  message(FATAL_ERROR "${TOOL} links the in-memory platform")
endif()
