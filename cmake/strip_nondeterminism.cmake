# Run by cpack once the ZIP is made: strip-nondeterminism orders its entries by name, gives
# them the source's time and plain modes, and drops the builder's user ids.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
execute_process(COMMAND strip-nondeterminism --timestamp ${source_date_epoch}
                        ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE failed)
if(failed)
  # cpack copies out what it made even after a failure here: leave nothing unmended.
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "strip-nondeterminism could not mend ${CPACK_PACKAGE_FILES} (${failed})")
endif()
