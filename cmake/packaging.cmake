# What a user gets: the Windows ZIP, the portable Linux tarball and the page's ZIP, made here by
# cpack, each with one top-level folder; and the files the Debian package (debian/) installs.
set(CPACK_PACKAGE_NAME tervox)
set(CPACK_PACKAGE_VENDOR "Tervox")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_TERVOX_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(EMSCRIPTEN)
  # The page's folder as it is served or opened, with what a user reads beside it.
  install(DIRECTORY ${TERVOX_PAGE_FOLDER}/ DESTINATION .)
  # Named so that a double-click opens them on the systems the page is for.
  install(FILES packaging/web/README.txt packaging/web/THIRD-PARTY-NOTICES.txt DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES examples/lib01.vkp DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tervox-${PROJECT_VERSION}-web)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_nondeterminism.cmake)
  include(CPack)
  return()
endif()

configure_file(man/tervox.1.in ${PROJECT_BINARY_DIR}/tervox.1 @ONLY)

if(TERVOX_PORTABLE_LAYOUT)
  # One folder holding everything, as it is unpacked.
  set(program_destination .)
  set(manual_destination .)
  install(FILES examples/lib01.vkp DESTINATION examples)
else()
  set(program_destination ${CMAKE_INSTALL_BINDIR})
  set(manual_destination ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(TARGETS tervox RUNTIME DESTINATION ${program_destination})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  math(EXPR TERVOX_WINDOWS_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
  set(CPACK_PACKAGE_FILE_NAME tervox-${PROJECT_VERSION}-win${TERVOX_WINDOWS_BITS})
  # Text files with Windows line ends, for Notepad and friends.
  set(windows_texts ${PROJECT_BINARY_DIR}/windows)
  configure_file(packaging/windows/README.txt.in ${windows_texts}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${windows_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # The notices of what this executable holds: tests/windows_notices_test.py checks them
  # against its link map.
  configure_file(packaging/windows/THIRD-PARTY-NOTICES.txt.in
                 ${windows_texts}/THIRD-PARTY-NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt
                ${windows_texts}/THIRD-PARTY-NOTICES.txt DESTINATION .)
  # Entries in name order, the source's time and fixed modes, whatever the file system and the
  # builder. The executable is stripped as it is linked.
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_nondeterminism.cmake)
else()
  set(CPACK_STRIP_FILES ON)
  install(FILES ${PROJECT_BINARY_DIR}/tervox.1 DESTINATION ${manual_destination})
  if(TERVOX_PORTABLE_LAYOUT)
    install(FILES packaging/linux/README LICENSE DESTINATION .)
  endif()
  # GNU tar makes the tarball: cpack's own archives follow the file system's order.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/portable_tarball.cmake)
  set(CPACK_PACKAGE_FILE_NAME tervox-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)
