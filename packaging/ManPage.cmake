# Writes the manual page IN to OUT compressed, with the project's VERSION and release DATE
# in its title line.
file(READ ${IN} page)
string(REGEX REPLACE "\\.TH [^\n]*" ".TH TONLARK-EO 1 \"${DATE}\" \"Tonlark-EO ${VERSION}\" \"User Commands\""
       page "${page}")
get_filename_component(name ${IN} NAME)
get_filename_component(folder ${OUT} DIRECTORY)
file(WRITE ${folder}/${name} "${page}")
execute_process(COMMAND ${GZIP} -9nc ${folder}/${name} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${folder}/${name}: ${result}")
endif()
