# The page in a real browser, against the native tool built from the same sources in the same
# build: its symbol files must be the native ones, byte for byte.
include(ExternalProject)
set(native_folder ${CMAKE_BINARY_DIR}/native)
ExternalProject_Add(native_tervox
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${native_folder}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTERVOX_BUILD_TESTS=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
# Debian's Selenium loads in Debian's own Python, whatever python3 comes first on the PATH.
set(TERVOX_BROWSER_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH
    "A Python with Selenium (Debian: python3-selenium)")
set(page_test ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.py)
execute_process(COMMAND ${TERVOX_BROWSER_TEST_PYTHON} ${page_test} --list
                OUTPUT_VARIABLE page_cases OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${TERVOX_BROWSER_TEST_PYTHON} ${page_test} --list-alone
                OUTPUT_VARIABLE page_cases_alone OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page_test})
foreach(page_case IN LISTS page_cases)
  add_test(NAME web.${page_case}
           COMMAND ${TERVOX_BROWSER_TEST_PYTHON} ${page_test} ${page_case}
                   --page ${CMAKE_BINARY_DIR}/web/page --native ${native_folder}/app/tervox
                   --screenshots ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(web.${page_case} PROPERTIES SKIP_RETURN_CODE 77)
  # Cases that time the page run with no other beside them.
  if(page_case IN_LIST page_cases_alone)
    set_tests_properties(web.${page_case} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
