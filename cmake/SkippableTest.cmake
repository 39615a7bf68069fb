# Adds a test whose command exits 77 when it cannot run here. ctest shows no
# output of a skipped test, so a reason already known when configuring goes
# into the test's name, where the list of tests that did not run shows it.
function(sunpath_skippable_test name reason)
  if(reason)
    set(name "${name} (skipped: ${reason})")
  endif()
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endfunction()
