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
execute_process(COMMAND ${TERVOX_BROWSER_TEST_PYTHON} ${page_test} --list --engine webkit
                OUTPUT_VARIABLE page_cases_webkit OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${TERVOX_BROWSER_TEST_PYTHON} ${page_test} --list-alone
                OUTPUT_VARIABLE page_cases_alone OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page_test})
# The cases that matter most run in WebKit too, as web.webkit.CASE.
foreach(engine IN ITEMS chromium webkit)
  set(cases ${page_cases})
  set(prefix web.)
  if(engine STREQUAL "webkit")
    set(cases ${page_cases_webkit})
    set(prefix web.webkit.)
  endif()
  foreach(page_case IN LISTS cases)
    add_test(NAME ${prefix}${page_case}
             COMMAND ${TERVOX_BROWSER_TEST_PYTHON} ${page_test} ${page_case}
                     --page ${CMAKE_BINARY_DIR}/web/page --native ${native_folder}/app/tervox
                     --screenshots ${CMAKE_BINARY_DIR}/screenshots/${engine} --engine ${engine})
    set_tests_properties(${prefix}${page_case} PROPERTIES SKIP_RETURN_CODE 77)
    # Cases that time the page run with no other beside them.
    if(page_case IN_LIST page_cases_alone)
      set_tests_properties(${prefix}${page_case} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endforeach()

# The same cases' core in Firefox ESR, driven by npm's puppeteer-core (TERVOX_PUPPETEER_CORE
# names its folder; without it they are skipped), as web.firefox.CASE.
find_program(TERVOX_NODE node REQUIRED)
set(firefox_test ${CMAKE_CURRENT_SOURCE_DIR}/web/firefox_test.mjs)
execute_process(COMMAND ${TERVOX_NODE} ${firefox_test} --list
                OUTPUT_VARIABLE firefox_cases OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${firefox_test})
foreach(firefox_case IN LISTS firefox_cases)
  add_test(NAME web.firefox.${firefox_case}
           COMMAND ${TERVOX_NODE} ${firefox_test} ${firefox_case}
                   --page ${CMAKE_BINARY_DIR}/web/page --native ${native_folder}/app/tervox)
  # Each alone: Firefox beside other browsers would slow its timed cancel.
  set_tests_properties(web.firefox.${firefox_case} PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()
