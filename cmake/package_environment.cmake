# The time every file in a package carries.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TERVOX_SOURCE_DATE_EPOCH})
endif()
