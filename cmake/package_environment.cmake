# The time every file in a package carries. A ZIP stores local times, so the zone is fixed too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TERVOX_SOURCE_DATE_EPOCH})
endif()
set(ENV{TZ} UTC)
