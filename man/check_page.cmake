# cmake -DGROFF=<groff or empty> -DPAGE=<page> -P check_page.cmake
#
# groff reports troff warnings on standard error but still exits 0, so the
# check fails on any text there. The page switches between Japanese and a
# romanised form by device, so it is rendered on a Unicode terminal, a plain
# ASCII one and PostScript, each of which must be free of warnings.
if(NOT GROFF)
  message("SKIPPED: groff was not found when the build was configured")
  return()
endif()

foreach(device utf8 ascii ps)
  execute_process(COMMAND ${GROFF} -man -ww -z -T${device} ${PAGE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -T${device} on ${PAGE} (exit ${rc}):\n${err}")
  endif()
endforeach()

# The text a terminal shows: not empty, and with the page's sections.
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbu ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff -man -Tutf8 on ${PAGE} (exit ${rc}):\n${err}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" NOTES EXAMPLES "SEE ALSO")
  string(FIND "${text}" "\n${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the rendered page has no section ${section}:\n${text}")
  endif()
endforeach()
