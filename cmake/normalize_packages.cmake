# Runs in cpack once the packages are made; normalize_packages.py says what it mends. cpack has
# already written them, so a failure here removes them: no package is left that was not mended.
if(NOT CPACK_TERVOX_PYTHON)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "Making the packages needs Python 3 (python3), which was not found.")
endif()
execute_process(COMMAND ${CPACK_TERVOX_PYTHON} ${CPACK_TERVOX_NORMALIZE_PACKAGES}
                        ${CPACK_TERVOX_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE normalize_failed)
if(normalize_failed)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "Could not normalize ${CPACK_PACKAGE_FILES} (${normalize_failed})")
endif()
