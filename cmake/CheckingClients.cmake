# The tests' checking clients (real readers, linters, an emulator).
#
# tarvolen_require_clients(TEST FOUND_VAR PROGRAM...) finds each PROGRAM,
# into the cache variable of its upper-case name (qemu-x86_64 ->
# QEMU_X86_64). When one is missing, TARVOLEN_REQUIRE_CHECKERS makes that a
# configuration error; otherwise TEST is added as a test that reports
# itself skipped, never passed. FOUND_VAR tells whether all were found.
function(tarvolen_require_clients TEST FOUND_VAR)
  set(missing "")
  foreach(program ${ARGN})
    string(TOUPPER ${program} var)
    string(REPLACE "-" "_" var ${var})
    find_program(${var} ${program})
    if(NOT ${var})
      list(APPEND missing ${program})
    endif()
  endforeach()
  if(NOT missing)
    set(${FOUND_VAR} TRUE PARENT_SCOPE)
    return()
  endif()
  if(TARVOLEN_REQUIRE_CHECKERS)
    message(FATAL_ERROR "${TEST}: not found: ${missing} (scripts/setup installs the checking clients)")
  endif()
  message(WARNING "${TEST}: not found: ${missing}; the test is skipped")
  add_test(NAME ${TEST} COMMAND sh -c "echo '${missing} not found' >&2; exit 77")
  set_tests_properties(${TEST} PROPERTIES SKIP_RETURN_CODE 77)
  set(${FOUND_VAR} FALSE PARENT_SCOPE)
endfunction()
