# The time every file in a package carries: SOURCE_DATE_EPOCH when it is set, else the last
# commit's time. Sets source_date_epoch.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CPACK_TERVOX_SOURCE_DIR}
                  OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR source_date_epoch STREQUAL "")
    # Outside a git checkout: the time of the latest release's entry.
    file(TIMESTAMP ${CPACK_TERVOX_SOURCE_DIR}/debian/changelog source_date_epoch %s UTC)
  endif()
endif()
