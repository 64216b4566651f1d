# Run by cpack once the ZIP is made: strip-nondeterminism orders its entries by name, gives
# them the source's time and plain modes, and drops the builder's user ids. cpack copies out
# what it made even after a failure here, so a failure removes it: nothing unmended is left.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
find_program(strip_nondeterminism strip-nondeterminism)
if(NOT strip_nondeterminism)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "Making the ZIP needs strip-nondeterminism (Debian: strip-nondeterminism)")
endif()
execute_process(COMMAND ${strip_nondeterminism} --type zip --timestamp ${source_date_epoch}
                        ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "strip-nondeterminism could not mend ${CPACK_PACKAGE_FILES} (${failed})")
endif()
