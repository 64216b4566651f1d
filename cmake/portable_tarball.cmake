# Run by cpack with the files staged in one folder: GNU tar packs them as reproducible builds
# do, in name order, with the source's time, no owner and modes set whatever the umask.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
set(tarball ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
execute_process(
  COMMAND tar --sort=name --mtime=@${source_date_epoch} --owner=0 --group=0 --numeric-owner
              --mode=u=rwX,go=rX --format=gnu -cf - ${CPACK_PACKAGE_FILE_NAME}
  COMMAND gzip -9n
  WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}
  OUTPUT_FILE ${tarball}
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${tarball})
