# cmake -DSOURCE=DIR -DOUT=FILE -P KestCommit.cmake
# Writes FILE, a header that defines KEST_COMMIT as the abbreviated commit
# the tree in DIR is checked out at, or "unknown" outside a git checkout.
# Run at every build, it rewrites FILE only when the commit has changed, so
# that only what includes it is compiled again.
set(commit unknown)
find_program(KEST_GIT git)
if(KEST_GIT AND EXISTS ${SOURCE}/.git)
  execute_process(COMMAND ${KEST_GIT} -C ${SOURCE} rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    set(commit ${head})
  endif()
endif()
file(CONFIGURE OUTPUT ${OUT} CONTENT "#define KEST_COMMIT \"${commit}\"\n")
