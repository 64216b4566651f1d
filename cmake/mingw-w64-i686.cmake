# Cross build for 32-bit Windows with mingw-w64; the tests run under wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TERVOX_MINGW_TRIPLE i686-w64-mingw32)
set(TERVOX_MINGW_PACKAGE g++-mingw-w64-i686)
# Large address aware: on 64-bit Windows the 32-bit program may use 4 GB of memory, not 2.
set(TERVOX_MINGW_LINKER_FLAGS -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
