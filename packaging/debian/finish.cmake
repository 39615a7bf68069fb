# CPack runs this on the .deb it has made. It writes the three members of the
# package's ar archive with the modes of the files it made them from, which
# follow the umask of whoever builds: the members are written again by "ar"
# in its deterministic mode (owner root, mode 644, no date), in their order.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${package}.members")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND ar t "${package}" OUTPUT_VARIABLE members
    RESULT_VARIABLE failed ERROR_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed)
    string(REPLACE "\n" ";" members "${members}")
    execute_process(COMMAND ar x "${package}" WORKING_DIRECTORY "${work}"
      RESULT_VARIABLE failed ERROR_VARIABLE why)
  endif()
  if(NOT failed)
    file(REMOVE "${package}")
    execute_process(COMMAND ar rcD "${package}" ${members} WORKING_DIRECTORY "${work}"
      RESULT_VARIABLE failed ERROR_VARIABLE why)
  endif()
  file(REMOVE_RECURSE "${work}")
  if(failed)
    message(FATAL_ERROR "ar could not write ${package} again: ${why}")
  endif()
endforeach()
