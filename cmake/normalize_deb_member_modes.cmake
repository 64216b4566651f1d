# cpack gives the members of a DEB's ar archive the modes its temporary files got from the
# builder's umask. Give them the mode dpkg-deb writes, 100644, so the package depends on the
# source alone. Each member header is 60 bytes: the mode is 8 bytes at 40, the size 10 at 48.
set(member_mode ${CPACK_TOPLEVEL_DIRECTORY}/deb_member_mode)
file(WRITE ${member_mode} "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} package_size)
  set(header 8)  # after "!<arch>\n"
  while(header LESS package_size)
    math(EXPR mode_offset "${header} + 40")
    math(EXPR size_offset "${header} + 48")
    file(READ ${package} member_size OFFSET ${size_offset} LIMIT 10)
    execute_process(COMMAND dd of=${package} bs=1 seek=${mode_offset} conv=notrunc status=none
                    INPUT_FILE ${member_mode} COMMAND_ERROR_IS_FATAL ANY)
    string(STRIP "${member_size}" member_size)
    # Members start at even offsets.
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE ${member_mode})
