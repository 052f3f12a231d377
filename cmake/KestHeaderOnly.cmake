# kest_header_only(PACKAGE TARGET HEADER_DIR [VERSION])
#
# Finds a header-only library as find_package(PACKAGE) does. A cross build
# looks for packages in the target's tree only, where such a library is
# rarely installed; since its headers compile the same for any target, the
# host's copy serves there. It is seen through a directory of its own that
# holds nothing but HEADER_DIR (for example CLI for <CLI/CLI.hpp>), so no
# other host header can take the place of a target's.
function(kest_header_only package target header_dir)
  find_package(${package} ${ARGN} QUIET)
  if(TARGET ${target})
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${package} ${ARGN} REQUIRED)
    return()
  endif()
  find_path(KEST_HOST_${package}_INCLUDE ${header_dir}
            PATHS /usr/local/include /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KEST_HOST_${package}_INCLUDE)
    message(FATAL_ERROR "${package}: no ${header_dir}/ in the target's tree nor on the host "
                        "(install the host's development package)")
  endif()
  set(view ${CMAKE_BINARY_DIR}/host-headers/${package})
  file(MAKE_DIRECTORY ${view})
  if(NOT EXISTS ${view}/${header_dir})
    file(CREATE_LINK ${KEST_HOST_${package}_INCLUDE}/${header_dir} ${view}/${header_dir} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${view})
  message(STATUS "${package}: the host's headers (${KEST_HOST_${package}_INCLUDE}/${header_dir})")
endfunction()
