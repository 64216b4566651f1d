# Runs in cpack once the packages are made; normalize_packages.py says what it mends.
if(NOT CPACK_TERVOX_PYTHON)
  message(FATAL_ERROR "Making the packages needs Python 3 (python3), which was not found.")
endif()
execute_process(COMMAND ${CPACK_TERVOX_PYTHON} ${CPACK_TERVOX_NORMALIZE_PACKAGES}
                        ${CPACK_TERVOX_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                COMMAND_ERROR_IS_FATAL ANY)
