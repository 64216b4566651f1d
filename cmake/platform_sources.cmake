# Platform code comes in small files, one concern each, named for the platform they serve:
# pause_posix.cpp, pause_windows.cpp, interruption_web.cpp. TERVOX_PLATFORMS names the platforms
# a build is for, the most particular first; each concern takes the file of the first of them
# that has one. A port is its own files and its name at the head of that list.
function(tervox_platform_sources variable)
  set(sources)
  foreach(concern IN LISTS ARGN)
    set(found)
    foreach(platform IN LISTS TERVOX_PLATFORMS)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${concern}_${platform}.cpp)
        set(found ${concern}_${platform}.cpp)
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "No ${concern}_PLATFORM.cpp in ${CMAKE_CURRENT_SOURCE_DIR} for any of "
                          "the platforms ${TERVOX_PLATFORMS}")
    endif()
    list(APPEND sources ${found})
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
