# Release packages: a ZIP for Windows users, a DEB for Debian and Ubuntu. Both are reproducible:
# every timestamp in them is the last commit's time (or SOURCE_DATE_EPOCH when it is set), and
# every mode is set here, whatever the builder's umask.
set(CPACK_PACKAGE_NAME tervox)
set(CPACK_PACKAGE_VENDOR "Tervox")
set(CPACK_PACKAGE_CONTACT "Tervox developers <dev@tervox.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tervox reads a library file, the plain-text listing of a firmware's entry"
  "points, and writes an assembler symbol file beside it: one name=0xADDRESS"
  "line for every entry, from the entry's address, written low byte first, and"
  "the C declaration in its comment. Firmware developers feed that file to"
  "their assembler.")
set(CPACK_STRIP_FILES ON)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR source_date_epoch STREQUAL "")
    # Outside a git checkout: the time of the top-level build file.
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt source_date_epoch %s UTC)
  endif()
endif()
set(CPACK_TERVOX_SOURCE_DATE_EPOCH ${source_date_epoch})
# Read by cpack itself: it sets the time in its environment, where the archivers look for it.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_environment.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/normalize_staged_directories.cmake)
# Orders the ZIP's entries and mends what cpack takes from the file system and the builder.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_TERVOX_PYTHON ${Python3_EXECUTABLE})
set(CPACK_TERVOX_NORMALIZE_PACKAGES ${CMAKE_CURRENT_LIST_DIR}/normalize_packages.py)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/normalize_packages.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # Text files with Windows line ends, for Notepad and friends.
  set(windows_texts ${PROJECT_BINARY_DIR}/windows)
  configure_file(packaging/windows/README.txt.in ${windows_texts}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${windows_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(packaging/windows/THIRD-PARTY-NOTICES.txt ${windows_texts}/THIRD-PARTY-NOTICES.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt
                ${windows_texts}/THIRD-PARTY-NOTICES.txt DESTINATION .)
  install(FILES examples/lib01.vkp DESTINATION examples)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # xz keeps no timestamp of its own, unlike gzip.
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

  # Compressed as Debian does it: best, and with no name or time in the gzip header.
  configure_file(${PROJECT_SOURCE_DIR}/man/tervox.1.in ${PROJECT_BINARY_DIR}/tervox.1 @ONLY)
  set(compressed_documents)
  foreach(document ${PROJECT_BINARY_DIR}/tervox.1 ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
    get_filename_component(name ${document} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
                       COMMAND gzip -9n -c ${document} > ${PROJECT_BINARY_DIR}/${name}.gz
                       DEPENDS ${document} VERBATIM)
    list(APPEND compressed_documents ${PROJECT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed_documents})
  install(FILES ${PROJECT_BINARY_DIR}/tervox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz packaging/debian/copyright README.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME tervox)
  # Strip as Debian's own packages are stripped: the compiler's notes in .comment go too.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tervox\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
include(CPack)
